/*
 * Checks a report page for problems and describes it by running built-in describing reports.
 * IvoDiagnose walks the page's guides, data sources and labels and collects findings filed by
 * group and section. The SetUp functions fill a TDescribeRun with named text values and walks;
 * Load binds them to the describing form's events, so its expression variables, print conditions
 * and data start and skip events read from the run. RunDescribing prepares the run, loads the form
 * and hands the report to a finisher: RunToScreen shows a modal preview, while the Pages entry
 * points run without a viewer and take the produced pages. A child walk (Labels, GuideVars) shares
 * a pointer with its parent walk and reads the item the parent read last.
 */
#include "design/ivodescribe.h"

#include "design/dsvaropt.h"
#include "design/pageman.h"
#include "host/application.h"
#include "host/formfile.h"
#include "host/graphics.h"
#include "host/typinfo.h"
#include "output/ivolib.h"
#include "preview/ivoview.h"

#include <QDateTime>
#include <QFile>

#include <functional>
#include <map>

namespace ivo {

namespace {

const QString SevereProblems = QStringLiteral("Severe Problems");
const QString PossibleErrors = QStringLiteral("Possible Errors");
const QString Suggestions = QStringLiteral("Suggestions and Hints");
// Findings are matched to diagnostic sections by exact string equality, so the leading spaces are
// part of the key.
const QString UpdateLevelSection = QStringLiteral(" UpdateLevel Errors");
const QString DataSourceSection = QStringLiteral(" DataSource Errors");
const QString BlankLabelSection = QStringLiteral(" Blank Label Errors");
const QString MiscSection = QStringLiteral("  Misc Errors");

// --- Reading a component's published properties as text ---

const TPropInfo* FindPath(TPersistent*& Instance, const QString& Path)
{
    // Follows a dotted path such as PreviewSettings.Zoom. Each part before the last must be an
    // object-valued property whose getter moves Instance on, and Instance is updated in place so
    // the caller reads the final property from the right object. A missing property, a missing
    // getter or a null object gives null.
    const QStringList parts = Path.split(QLatin1Char('.'));
    for (int i = 0; Instance && i < parts.size(); ++i) {
        const TPropInfo* info = FindPropInfo(Instance->ClassInfo(), parts[i]);
        if (!info)
            return nullptr;
        if (i + 1 == parts.size())
            return info;
        Instance = info->GetObject ? info->GetObject(*Instance) : nullptr;
    }
    // Reached when Instance is null at the start or an object on the way is null.
    return nullptr;
}

// The property's value as a form file writes it: identifiers for
// enumerations and colours, numbers, texts, component names.
QString PropText(TPersistent* Instance, const QString& Path)
{
    // FindPath moves this local copy of Instance onto the object that owns the last property of
    // the path.
    const TPropInfo* info = FindPath(Instance, Path);
    if (!info || !Instance)
        return {};
    switch (info->Kind) {
    case tkEnumeration: {
        const int64_t v = info->GetOrdinal(*Instance);
        // An ordinal without a name falls back to its number; for example, 7 with five names gives
        // "7".
        return v >= 0 && v < info->Names.size() ? info->Names[qsizetype(v)] : QString::number(v);
    }
    case tkColor: return ColorToString(TColor(info->GetOrdinal(*Instance)));
    case tkInteger: return QString::number(info->GetOrdinal(*Instance));
    // Floats are written with two decimals, so 12.5 reads "12.50".
    case tkFloat: return QString::number(info->GetFloat(*Instance), 'f', 2);
    case tkString: return info->GetString(*Instance);
    case tkComponent: {
        TComponent* c = info->GetComponent(*Instance);
        return c ? c->Name() : QString();
    }
    default: return {};
    }
}

bool HasHandler(TComponent* Instance, const QString& Event, TFormDesigner* Designer)
{
    // A handler the designer knows by method name counts first. Otherwise an event assigned at run
    // time, as the property info reports it, counts.
    if (!IvoGetMethodValue(Instance, Event, Designer).isEmpty())
        return true;
    const TPropInfo* info = FindPropInfo(Instance->ClassInfo(), Event);
    return info && info->EventAssigned && info->EventAssigned(*Instance);
}

TKelBand* BandOf(const TControl* Label)
{
    return dynamic_cast<TKelBand*>(Label->Parent());
}

// The variable a label shows, for the kinds that show one.
TKelVar* LabelVariable(TControl* Label)
{
    if (auto* l = dynamic_cast<TKelTVLabel*>(Label))
        return l->Variable();
    if (auto* l = dynamic_cast<TKelCheckLabel*>(Label))
        return l->Variable();
    if (auto* l = dynamic_cast<TKelBarCodeLabel*>(Label))
        return l->Variable();
    if (auto* l = dynamic_cast<TKelImageLabel*>(Label))
        return l->Variable();
    return nullptr;
}

bool ShowsVariable(const TControl* Label)
{
    // Unlike LabelVariable, this accepts TKelvarlabel and not TKelTVLabel in general, so
    // UpdateLevelFinding checks only the kinds named here.
    return dynamic_cast<const TKelvarlabel*>(Label) || dynamic_cast<const TKelCheckLabel*>(Label) ||
           dynamic_cast<const TKelBarCodeLabel*>(Label) || dynamic_cast<const TKelImageLabel*>(Label);
}

// The page's labels: those in its bands, in band order.
std::vector<TControl*> PageLabels(const TKelPage& Page)
{
    // Only labels that sit in bands are collected; other controls on the page are never checked.
    std::vector<TControl*> labels;
    for (TKelBand* band : Page.Bands())
        for (TControl* label : band->Labels())
            labels.push_back(label);
    return labels;
}

QString UpdateLevelFinding(TControl* Label)
{
    const QString name = Label->Name();
    // A total label is checked only against its own total: the total's level must equal its source
    // variable's level, and the band is not consulted.
    if (auto* total = dynamic_cast<TKelTotalvarLabel*>(Label)) {
        TKelTotalvar* t = total->TotalVariable();
        if (t && t->Variable() && t->Variable()->UpdateLevel() != t->UpdateLevel())
            return name + "'s TotalVariable, " + t->Name() + ", has a different UpdateLevel than " + name +
                   "'s TotalVariable 's variable's UpdateLevel. " + name + "'s TotalVariable's variable is " +
                   t->Variable()->Name();
        return {};
    }
    if (!ShowsVariable(Label))
        return {};
    TKelVar* var = LabelVariable(Label);
    TKelBand* band = BandOf(Label);
    // Nothing is reported when the variable, the band or the band's update level is missing.
    if (!var || !band || !band->UpdateLevel())
        return {};
    // Variables of any level may appear on a header band.
    if (var->UpdateLevel() == band->UpdateLevel() || band->UpdateLevel()->IsHeader())
        return {};
    // Date-time and page variables may appear at any level.
    if (dynamic_cast<TKelDateTimeVar*>(var) || dynamic_cast<TKelPageVar*>(var))
        return {};
    return name + "'s variable, " + var->Name() + ", has a different UpdateLevel than " + name + "'s parent, " +
           band->Name();
}

QString BlankLabelFinding(TControl* Label)
{
    const QString name = Label->Name();
    // The three flags give eight cases, and five of them get a text. A variable with a blank
    // caption and no lines gives none, and a whitespace-only caption counts as blank.
    if (auto* v = dynamic_cast<TKelvarlabel*>(Label)) {
        const bool variable = v->Variable() != nullptr;
        const bool caption = !v->Caption().trimmed().isEmpty();
        const bool lines = !v->Lines().isEmpty();
        if (!variable && !caption && !lines)
            return name + " has no variable, its lines property is nil, and its" + " caption is blank. ";
        if (!variable && caption && lines)
            return name + " has its caption and its Lines property set. The" + " Lines property will not be displayed.";
        if (variable && !caption && lines)
            return name + " has its lines property and its variable set." +
                   " The caption property will not be displayed. ";
        if (variable && caption && !lines)
            return name + " has its variable and its caption set." + " The caption property will not be displayed. ";
        if (variable && caption && lines)
            return name + " has its variable, its caption, and its Lines properties set." +
                   " The caption and Lines properties will not be displayed. ";
        return {};
    }
    if (auto* c = dynamic_cast<TKelCheckLabel*>(Label); c && !c->Variable())
        return "The TKelCheckLabel " + name + " has no variable";
    if (auto* b = dynamic_cast<TKelBarCodeLabel*>(Label); b && !b->Variable())
        return "The TKelBarCodeLabel " + name + " has no variable";
    // An image label passes with either a variable or a picture whose graphic is present and not
    // empty.
    if (auto* i = dynamic_cast<TKelImageLabel*>(Label);
        i && !i->Variable() && (!i->Picture() || !i->Picture()->Graphic() || i->Picture()->Graphic()->Empty()))
        return "The TKelImageLabel " + name + " has no variable or picture filled in.";
    if (auto* t = dynamic_cast<TKelTotalvarLabel*>(Label); t && !t->TotalVariable())
        return name + " has no variable";
    return {};
}

// A variable whose kind cannot be told (a total that is its own source)
// is no memo; the check reports it apart.
bool IsMemo(TKelVar* Var)
{
    try {
        // Only an Exception thrown by DataType is caught; it counts as not memo, so MiscFinding
        // goes on past it.
        return Var && Var->DataType() == dtypeMemo;
    } catch (const Exception&) {
        return false;
    }
}

QString MiscFinding(TControl* Control)
{
    auto* label = dynamic_cast<TKelLabel*>(Control);
    if (!label)
        return {};
    const QString name = label->Name();
    TKelBand* band = BandOf(label);
    // Advice paragraphs are appended, so one label can collect several in one text.
    QString text;
    // A label whose parent is no band never gets the stretch advice.
    if (label->Stretch() && band && !band->Stretch())
        text += "The label " + name + " has its Stretch property " + " set to True, but the Stretch property of its band is false.  " +
                " This may be intentional, but be sure that if " + name + " needs to stretch, that " + band->Name() +
                " is tall enough to allow" + " it to grow as tall as it needs to be.";
    // A label without a WrapText property (the rich-text label, whose
    // document always wraps) gets no advice about it.
    const bool wrapsByChoice = FindPropInfo(label->ClassInfo(), QStringLiteral("WrapText")) != nullptr;
    if (wrapsByChoice && label->WrapText() && !label->Stretch())
        text += "The label " + name + " has its Stretch property " +
                " set to false, but its WrapText property is set to True. This means that " + name +
                " will wrap text to a new line if necessary, " +
                "but it will not grow in height in order to do so. You may have done this " +
                "intentionally, but be careful to make sure that either" + name +
                "'s height is big enough to accomodate any possible caption " +
                "it may get, or its Stretch property gets set to True.";
    if (wrapsByChoice && label->Stretch() && !label->WrapText())
        text += "The label " + name + " has its Stretch property" +
                " set to true, but its WrapText property is set to false. This means that " + name +
                " will grow in height if necessary, but it will not wrap text" +
                ", so it probably won't have a chance to grow in height. This probably is not" +
                " the result you planned on. If you want the label to wrap text when necessary, set Stretch to true, "
                "and WrapText to true.";
    // Only these three kinds get colour advice; any colour other than clWhite counts as changed.
    const bool colourable = dynamic_cast<TKelTVLabel*>(label) || dynamic_cast<TKelCheckLabel*>(label) ||
                            dynamic_cast<TKelBarCodeLabel*>(label);
    if (colourable && label->Color() != clWhite && label->Transparent())
        text += "You have changed the color of " + name + " from its default, but you have left its transparent property to True.  " +
                "Transparent must be set to false in order to change the color of a label, otherwise the label will be "
                "the same color as whatever is underneath it.";
    // IsMemo is false for a null variable, so a varlabel without a variable gets no memo advice.
    if (auto* v = dynamic_cast<TKelvarlabel*>(label);
        v && IsMemo(v->Variable()) && (!label->WrapText() || !label->Stretch()))
        text += name + "'s variable, " + v->Variable()->Name() + " is of type dTypeMemo, but " + name +
                " has its WrapText or Stretch property set to false." +
                " Both of these properties should probably be set to true. Otherwise, the label will not wrap or move "
                "text down to the " +
                " next line when text goes beyond the end of the label.";
    return text;
}

// --- Running a describing report ---

// The values the form's expression variables show, and the lists its page
// and sub-data bands walk, by the walking component's name.
class TDescribeRun {
public:
    // Count is evaluated when the walking component starts, and Read fills Values for item Index.
    // Pos and Total carry the progress between Start and Skip.
    struct TWalk {
        std::function<int()> Count;
        std::function<void(int Index)> Read;
        int Pos = 0;
        int Total = 0;
    };
    std::map<QString, QString> Values;
    std::map<QString, TWalk> Walks;
    // Bands that print only when their value says "1" (DescribeWhen).
    std::function<void(TKelBand* Band)> OnRow;

    // The bound handlers capture this, so the run has to stay alive while the loaded report runs.
    // RunDescribing declares the run before the root, so the root is destroyed first.
    TFormRootPtr Load(const QByteArray& Text, const QString& Name)
    {
        TMethodTable methods;
        methods.Add<TNotifyEvent>(QStringLiteral("DescribeStart"), [this](TPersistent* Sender) { Start(Sender); });
        methods.Add<TNotifyEvent>(QStringLiteral("DescribeSkip"), [this](TPersistent* Sender) { Skip(Sender); });
        methods.Add<TGetDataEvent>(QStringLiteral("DescribeValue"), [this](TKelExprVar* Var) {
            // PageNumberText comes from the page the variable sits on, not from Values. A variable
            // whose parent is no page shows "Page 0".
            if (Var->Name() == QLatin1String("PageNumberText")) {
                const auto* page = dynamic_cast<const TKelPage*>(Var->Parent());
                Var->DataNow()->SetAsString(QStringLiteral("Page %1").arg(page ? page->PageNumber() : 0));
                return;
            }
            const auto found = Values.find(Var->Name());
            // A variable name with no entry shows an empty text.
            Var->DataNow()->SetAsString(found == Values.end() ? QString() : found->second);
        });
        methods.Add<TKelPrintWhenEvent>(QStringLiteral("DescribeWhen"), [this](TKelBand* Band, bool& Result) {
            // operator[] inserts an empty entry for a band with no flag, and that reads as not
            // "1", so the band does not print.
            Result = Values[QStringLiteral("Show") + Band->Name()] == QLatin1String("1");
        });
        methods.Add<TKelBandPrintEvent>(QStringLiteral("DescribeRow"), [this](TKelBand* Band) {
            if (OnRow)
                OnRow(Band);
        });
        TFormRootPtr root(new TFormRoot(nullptr));
        ReadForm(Text, Name, *root, methods.Resolver());
        return root;
    }

    // The first report among the root's direct components is returned; nested components are not
    // searched.
    static TKelReport* ReportOf(TComponent& Root)
    {
        for (int i = 0; i < Root.ComponentCount(); ++i)
            if (auto* report = dynamic_cast<TKelReport*>(Root.Components(i)))
                return report;
        throw Exception(QStringLiteral("the describing report's form holds no report"));
    }

private:
    static void Finish(TPersistent* Sender)
    {
        // Only a page or a sub-data band is marked as out of data; any other sender is left as it
        // is.
        if (auto* page = dynamic_cast<TKelPage*>(Sender))
            page->SetDataIsFinished(true);
        else if (auto* band = dynamic_cast<TKelSubDataBand*>(Sender))
            band->SetDataIsFinished(true);
    }
    TWalk* WalkOf(TPersistent* Sender)
    {
        auto* component = dynamic_cast<TComponent*>(Sender);
        const auto found = component ? Walks.find(component->Name()) : Walks.end();
        return found == Walks.end() ? nullptr : &found->second;
    }
    void Start(TPersistent* Sender)
    {
        TWalk* walk = WalkOf(Sender);
        // Count is re-evaluated at each start, so a child walk restarts over the item its parent
        // holds now. An unknown walker or an empty list finishes at once without a read.
        if (!walk || (walk->Total = walk->Count()) <= 0) {
            Finish(Sender);
            return;
        }
        walk->Pos = 0;
        walk->Read(0);
    }
    void Skip(TPersistent* Sender)
    {
        TWalk* walk = WalkOf(Sender);
        // With Total 3, Start reads 0, the first two skips read 1 and 2, and the third skip
        // finishes.
        if (!walk || ++walk->Pos >= walk->Total) {
            Finish(Sender);
            return;
        }
        walk->Read(walk->Pos);
    }
};

QByteArray Resource(const char* Name)
{
    // Forms come from the Qt resource prefix :/ivodsg; a missing or unreadable one throws.
    QFile file(QStringLiteral(":/ivodsg/%1").arg(QString::fromLatin1(Name)));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("the describing report %1 is missing").arg(QString::fromLatin1(Name)));
    return file.readAll();
}

// Runs the describing report to the screen and waits for its viewer.
void RunToScreen(TKelReport& Report)
{
    // The viewer is installed before the run. With no prompt, screen output and a modal preview,
    // Run returns once the preview is done.
    IvoInstallViewer();
    TKelPage* page = Report.Page();
    Report.SetPrompt(false);
    page->PageSetup()->SetDestination(destScreen);
    page->PageSetup()->PreviewSettings()->SetModalPreview(mpModal);
    Report.Run();
}

// --- Overview ---

QString Bool(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

QString PageSetupText(TKelPage& Page)
{
    TKelPageSetup* s = Page.PageSetup();
    const auto num = [](double v) { return QString::number(v, 'f', 2); };
    // The page setup is written as six lines joined by newlines. Enumerated settings go through
    // PropText so they read as a form file writes them, and preview settings are reached by dotted
    // paths.
    QStringList lines = {
        "Margins: top " + num(s->TopMargin()) + ", left " + num(s->LeftMargin()) + ", bottom " +
            num(s->BottomMargin()) + ", right " + num(s->RightMargin()),
        "Paper source: " + PropText(s, "Source") + "   Paper size: " + PropText(s, "Size") +
            "   Orientation: " + PropText(s, "Orientation") + "   Form name: " + s->FormName(),
        "Destination: " + PropText(s, "Destination") + "   Print quality: " + PropText(s, "PrintQuality") +
            "   TrueType option: " + PropText(s, "TrueTypeOption") + "   Copies: " + QString::number(s->Copies()),
        "Range: " + QString::number(s->RangeStart()) + " to " + QString::number(s->RangeEnd()) + "   Paper: " +
            num(s->Width()) + " x " + num(s->Height()) + "   Units: " + PropText(s, "Units") + "   Duplex: " +
            PropText(s, "Duplex"),
        "Adjust margins: " + Bool(s->AdjustMargin()) + "   Color: " + PropText(s, "Color") +
            "   Collated copies: " + Bool(s->CollatedCopies()) + "   Direct print: " + Bool(s->DirectPrinter()) +
            "   Text driver compatibility: " + Bool(s->TextDriverCompatibility()),
        "Preview: form style " + PropText(s, "PreviewSettings.FormStyle") + ", modal " +
            PropText(s, "PreviewSettings.ModalPreview") + ", owner " + PropText(s, "PreviewSettings.PreviewOwner") +
            ", window state " + PropText(s, "PreviewSettings.WindowState") + ", zoom " +
            PropText(s, "PreviewSettings.Zoom"),
    };
    return lines.join(QLatin1Char('\n'));
}

int TreeDepth(const TKelPage& Page, TKelBand* Band, int Guard = 0)
{
    // Overlay bands get depth 0, and so does any band that hangs on no other band. Guard stops the
    // recursion after 64 steps, so a cycle of Band() links still ends.
    if (Guard > 64 || dynamic_cast<TKelOverlayBand*>(Band))
        return 0;
    // The detail band sits below every group; with two groups it is at depth 3. A band that hangs
    // on the detail is then at depth 4.
    if (Band == Page.Detail())
        return 1 + int(Page.Groups().size());
    for (TKelGroup* group : Page.Groups())
        if (group->Header() == Band || group->Footer() == Band)
            return group->Level() + 1;
    return Band->Band() ? 1 + TreeDepth(Page, Band->Band(), Guard + 1) : 0;
}

TColor TreeColour(const TKelPage& Page, TKelBand* Band)
{
    // This is an exact class match, so only a plain TKelBand is coloured here: green as a group
    // header or footer, blue otherwise.
    if (&Band->ClassInfo() == &TKelBand::StaticClassInfo()) {
        for (TKelGroup* group : Page.Groups())
            if (group->Header() == Band || group->Footer() == Band)
                return clGreen;
        return clBlue;
    }
    if (dynamic_cast<TKelSubDataBand*>(Band))
        return clMaroon;
    // A head band that is not also a foot band is green; every other kind is black.
    if (dynamic_cast<TKelDataHeadBand*>(Band) && !dynamic_cast<TKelDataFootBand*>(Band))
        return clGreen;
    return clBlack;
}

// The lines further properties of a label take, as names and values.
void LabelProperties(TControl* Label, QStringList& Names, QStringList& Values)
{
    // Names and Values stay parallel, because each add appends to both.
    const auto add = [&](const QString& Name, const QString& Value) {
        Names << Name;
        Values << Value;
    };
    const auto varName = [](TKelVar* v) { return v ? v->Name() : QStringLiteral("Not assigned"); };
    // The first matching kind wins, so the order of these checks decides which properties a label
    // lists.
    if (dynamic_cast<TKelShape*>(Label))
        add("ShapeType", PropText(Label, "ShapeType"));
    else if (dynamic_cast<TKelLine*>(Label))
        add("LineType", PropText(Label, "LineType"));
    else if (auto* b = dynamic_cast<TKelBarCodeLabel*>(Label)) {
        add("BarCodeType", PropText(Label, "BarCodeType"));
        add("Variable", varName(b->Variable()));
    } else if (auto* i = dynamic_cast<TKelImageLabel*>(Label))
        add("Variable", varName(i->Variable()));
    else if (auto* c = dynamic_cast<TKelCheckLabel*>(Label)) {
        add("CheckStyle", PropText(Label, "CheckStyle"));
        add("Variable", varName(c->Variable()));
    } else if (auto* t = dynamic_cast<TKelTVLabel*>(Label)) {
        if (!t->Caption().isEmpty())
            add("Caption", t->Caption());
        if (!t->DataFormat()->DisplayFormat().isEmpty())
            add("DisplayFormat", t->DataFormat()->DisplayFormat());
        // Each text line becomes its own Lines row.
        for (const QString& line : t->Lines())
            add("Lines", line);
        // Among text labels, only varlabels list a Variable row.
        if (dynamic_cast<TKelvarlabel*>(Label))
            add("Variable", varName(t->Variable()));
    } else if (auto* total = dynamic_cast<TKelTotalvarLabel*>(Label)) {
        add("Level", total->Level() ? total->Level()->Name() : QStringLiteral("AutoLevel"));
        add("Total Variable", total->TotalVariable() ? total->TotalVariable()->Name() : QStringLiteral("Undefined"));
        add("TotalType", PropText(Label, "TotalType"));
    }
}

QString LabelFormat(TControl* Label)
{
    const TKelRootFormat* format = nullptr;
    if (auto* v = dynamic_cast<TKelvarlabel*>(Label))
        format = v->DataFormat();
    else if (auto* t = dynamic_cast<TKelTotalvarLabel*>(Label))
        format = t->DataFormat();
    if (!format)
        return {};
    // An explicit DisplayFormat wins. Otherwise the float format is named with its width and
    // digits, for example "ffFixed 15 2", and an ordinal outside 0..4 is shown as ffGeneral.
    if (!format->DisplayFormat().isEmpty())
        return format->DisplayFormat();
    static const char* const floatFormats[] = {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"};
    const int f = int(format->FloatFormat());
    return QString::fromLatin1(f >= 0 && f < 5 ? floatFormats[f] : "ffGeneral") + " " +
           QString::number(format->Width()) + " " + QString::number(format->Digits());
}

void SetUpOverview(TDescribeRun& Run, TKelReport* Described, TKelPage& Page)
{
    auto& v = Run.Values;
    v["ReportDesc"] = Page.Description();
    v["ReportOwner"] = Page.Owner() ? Page.Owner()->Name() : QString();
    v["DetailDataSource"] = Page.DataSource() ? Page.DataSource()->Name() : QStringLiteral("Empty");
    v["PageSetupValues"] = PageSetupText(Page);
    v["BandCount"] = QString::number(Page.Bands().size());
    // current and rowWhite are shared by the ReportPage walk, the Labels walk and OnRow. Reading a
    // band makes it current for Labels and restarts the white and silver alternation.
    auto current = std::make_shared<TKelBand*>(nullptr);
    auto rowWhite = std::make_shared<bool>(true);
    // The walks capture Page and Values by reference, so both must outlive the report run;
    // RunDescribing keeps them in scope.
    Run.Walks["ReportPage"] = {[&Page] { return int(Page.Bands().size()); }, [&Page, &v, current, rowWhite](int i) {
        TKelBand* band = Page.Bands()[size_t(i)];
        *current = band;
        *rowWhite = true;
        v["BandName"] = band->Name();
        v["BandHeight"] = QString::number(band->Height());
        v["BandColor"] = ColorToString(band->Color());
        v["BandBorder"] = PropText(band, "BorderType");
        v["BandVisible"] = Bool(band->Visible());
        v["BandNewPage"] = Bool(band->NewPage());
        v["BandRepeat"] = Bool(band->NewPageRepeat());
        v["BandStretch"] = Bool(band->Stretch());
        auto* subData = dynamic_cast<TKelSubDataBand*>(band);
        // ShowSubDataInfo and ShowGroups hold "1" or "0". DescribeWhen reads such a flag as "Show"
        // followed by a band's name.
        v["ShowSubDataInfo"] = subData ? "1" : "0";
        v["SubDataSource"] = subData && subData->DataSource() ? subData->DataSource()->Name() : QStringLiteral("Empty");
        TKelGroup* group = nullptr;
        // Only a group whose header is this band counts; if several groups share it, the last one
        // wins.
        for (TKelGroup* g : Page.Groups())
            if (g->Header() == band)
                group = g;
        v["ShowGroups"] = group ? "1" : "0";
        v["GroupName"] = group ? group->Name() : QString();
        v["GroupVarName"] = group && group->Variable() ? group->Variable()->Name() : QStringLiteral("Not assigned");
        v["LabelCount"] = QString::number(band->Labels().size());
    }};
    // The Labels walk counts the current band's labels and gives 0 before any band has been read.
    Run.Walks["Labels"] = {[current] { return *current ? int((*current)->Labels().size()) : 0; },
                           [current, &v](int i) {
        TControl* label = (*current)->Labels()[size_t(i)];
        v["LabelTop"] = QString::number(label->Top());
        v["LabelLeft"] = QString::number(label->Left());
        v["LabelHeight"] = QString::number(label->Height());
        v["LabelWidth"] = QString::number(label->Width());
        v["LabelName"] = label->Name();
        v["LabelColor"] = ColorToString(label->Color());
        v["LabelType"] = label->ClassName();
        const bool textual = dynamic_cast<TKelTVLabel*>(label) || dynamic_cast<TKelTotalvarLabel*>(label);
        v["LabelFont"] = textual ? label->Font()->Name() : QString();
        v["LabelBorder"] = textual ? PropText(label, "BorderType") : QString();
        v["LabelFormat"] = LabelFormat(label);
        QStringList names, values;
        LabelProperties(label, names, values);
        // Property names and values are joined with carriage returns, one per line, in matching
        // order.
        v["LabelPropNames"] = names.join(QLatin1Char('\r'));
        v["LabelPropValues"] = values.join(QLatin1Char('\r'));
    }};
    auto treeBand = std::make_shared<TKelBand*>(nullptr);
    // treeBand is a separate shared pointer, so the BandTree walk leaves the ReportPage walk's
    // current band alone.
    Run.Walks["BandTree"] = {[&Page] { return int(Page.Bands().size()); }, [&Page, &v, treeBand](int i) {
        *treeBand = Page.Bands()[size_t(i)];
        // A band's BandName is shown when it is set; otherwise its component name is.
        v["TreeName"] = (*treeBand)->BandName().isEmpty() ? (*treeBand)->Name() : (*treeBand)->BandName();
    }};
    // Label rows alternate white and silver, each band starting white; a
    // tree row is indented by its depth and coloured by its kind.
    Run.OnRow = [&Page, rowWhite, treeBand](TKelBand* Band) {
        if (Band->Name() == QLatin1String("Labels")) {
            Band->SetColor(*rowWhite ? clWhite : clSilver);
            *rowWhite = !*rowWhite;
        } else if (Band->Name() == QLatin1String("BandTree") && *treeBand && !Band->Labels().empty()) {
            TControl* row = Band->Labels().front();
            // The indent is 10 per depth level, so depth 3 gives a left of 30.
            row->SetLeft(TreeDepth(Page, *treeBand) * 10);
            row->Font()->SetColor(TreeColour(Page, *treeBand));
        }
    };
    (void)Described;
}

// --- Diagnostic ---

void SetUpDiagnostic(TDescribeRun& Run, TKelPage& Page, TFormDesigner* Designer,
                     std::shared_ptr<std::vector<TIvoFinding>> Findings)
{
    auto& v = Run.Values;
    v["UpdateLevelFooter"] =
        "The above errors were caused by variables not having the same updatelevel as the bands on which they were "
        "used.  This may be intentional, but generally this indicates an error. ";
    // Both summaries are computed once, before the form is read.
    v["blanklabsum"] = IvoBlankLabelSummary(Page, Designer);
    v["MiscSummary"] = IvoMiscSummary(Page, Designer);
    // The page walk makes a single pass with nothing to read, so each section band prints once.
    Run.Walks["ReportPage"] = {[] { return 1; }, [](int) {}};
    // Each pair joins a section band's name to the Section string its findings were filed under.
    const std::pair<const char*, QString> sections[] = {{"UpdateLevelErrors", UpdateLevelSection},
                                                        {"DataSourceErrors", DataSourceSection},
                                                        {"BlankLabelErrors", BlankLabelSection},
                                                        {"MiscErrors", MiscSection}};
    for (const auto& [band, section] : sections) {
        // Each section's rows are collected once from the shared findings and shared by both of
        // its walk lambdas.
        auto rows = std::make_shared<QStringList>();
        for (const TIvoFinding& f : *Findings)
            if (f.Section == section)
                *rows << f.Text;
        const QString var = QString::fromLatin1(band) + QStringLiteral("Finding");
        // The section walks the page and its labels and prints only the
        // rows with a finding: its head and foot print even when none has.
        Run.Walks[QString::fromLatin1(band)] = {[rows] { return std::max(1, int(rows->size())); },
                                                [rows, &v, var](int i) { v[var] = rows->value(i); }};
    }
}

// --- Variables ---

void SetUpVariables(TDescribeRun& Run, TKelGrouppage& Page, const TKelDSVariableOptions& Options)
{
    auto& v = Run.Values;
    v["FormName"] = Page.Owner() ? Page.Owner()->Name() : QString();
    v["ReportName"] = Page.Report() ? Page.Report()->Name() : QString();
    v["ReportPageName"] = Page.Name();
    // The C locale keeps month names and AM/PM in English whatever the system locale is.
    v["PrintedAt"] = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dd-MMM-yyyy  hh:mm AP"));
    Run.Walks["ReportPage"] = {[] { return 1; }, [](int) {}};
    const auto used = [](bool Used) { return Used ? QStringLiteral("Yes") : QStringLiteral("No"); };
    // guideVars links the Guides walk to its child GuideVars walk: reading a guide replaces the
    // list with that guide's automatic variables.
    auto guideVars = std::make_shared<std::vector<TKelDBVar*>>();
    Run.Walks["Guides"] = {[&Page] { return int(Page.DataSourceList().size()); }, [&Page, &v, guideVars](int i) {
        TKelDSGuide* guide = Page.DataSourceList()[size_t(i)];
        v["GuideName"] = guide->DataSource() ? guide->DataSource()->Name() : QString();
        v["GuideLevel"] = guide->UpdateLevel() ? guide->UpdateLevel()->Name() : QString();
        v["GuideAuto"] = guide->CreateVariables() ? QStringLiteral("AutoCreate") : QString();
        *guideVars = KelGuideAutoVars(Page, guide);
        // The unused fields are the guide's field names minus the fields bound to its automatic
        // variables; removeAll also drops repeated names.
        QStringList unused = KelGuideFieldNames(guide);
        for (TKelDBVar* var : *guideVars)
            unused.removeAll(var->DataField());
        // The unused-field list is shown only for guides that do not create variables
        // automatically.
        v["ShowGuideFields"] = guide->CreateVariables() ? "0" : "1";
        v["UnusedFields"] = unused.join(QStringLiteral("   "));
    }};
    Run.Walks["GuideVars"] = {[guideVars] { return int(guideVars->size()); }, [&Page, &v, guideVars, used](int i) {
        TKelDBVar* var = (*guideVars)[size_t(i)];
        // A guide variable's use is asked of the page, while totals, expressions and database
        // variables take theirs from the Options lists.
        v["VarUsed"] = used(Page.VarUsed(var));
        v["VarField"] = var->DataField();
        v["VarName"] = var->Name();
    }};
    // An empty list still prints its section's title, over one blank row.
    Run.Walks["Totals"] = {[&Options] { return std::max(1, int(Options.TotalList().size())); }, [&Options, &v, used](int i) {
        // Only the padding row of an empty list reaches here; clearing its values makes that row
        // print blank.
        if (size_t(i) >= Options.TotalList().size()) {
            for (const char* name : {"TotalUsed", "TotalName", "TotalTarget", "TotalLevel", "TotalMatch"})
                v[QString::fromLatin1(name)].clear();
            return;
        }
        const TTotalItem& t = *Options.TotalList()[size_t(i)];
        v["TotalUsed"] = used(t.Used);
        v["TotalName"] = t.TotalName;
        v["TotalTarget"] = t.TotalVarName;
        v["TotalLevel"] = t.TotalLevelName;
        v["TotalMatch"] = t.LevelMatch ? QStringLiteral("Yes") : QStringLiteral("No");
    }};
    // An empty list still prints its section's title, over one blank row.
    Run.Walks["Exprs"] = {[&Options] { return std::max(1, int(Options.ExprList().size())); }, [&Options, &v, used](int i) {
        if (size_t(i) >= Options.ExprList().size()) {
            for (const char* name : {"ExprUsed", "ExprName", "ExprType", "ExprLevel", "ExprEvent"})
                v[QString::fromLatin1(name)].clear();
            return;
        }
        const TExprItem& e = *Options.ExprList()[size_t(i)];
        v["ExprUsed"] = used(e.Used);
        v["ExprName"] = e.ExprName;
        v["ExprType"] = e.ExprTypeName;
        v["ExprLevel"] = e.ExprLevelName;
        v["ExprEvent"] = e.ExprEventName;
    }};
    // An empty list still prints its section's title, over one blank row.
    Run.Walks["DBVars"] = {[&Options] { return std::max(1, int(Options.DBList().size())); }, [&Options, &v, used](int i) {
        if (size_t(i) >= Options.DBList().size()) {
            for (const char* name : {"DBUsed", "DBName", "DBSource", "DBField", "DBLevel", "DBMatch"})
                v[QString::fromLatin1(name)].clear();
            return;
        }
        const TDBItem& d = *Options.DBList()[size_t(i)];
        v["DBUsed"] = used(d.Used);
        v["DBName"] = d.DBName;
        v["DBSource"] = d.DataSourceName;
        v["DBField"] = d.DataField;
        v["DBLevel"] = d.LevelName;
        v["DBMatch"] = d.LevelMatch ? QStringLiteral("Yes") : QStringLiteral("No");
    }};
    // Rows of used variables print in bold.
    Run.OnRow = [&v](TKelBand* Band) {
        // Each row band's name maps to the value that holds its Yes or No; bands not listed keep
        // their font.
        static const std::map<QString, QString> usedValue = {
            {"GuideVars", "VarUsed"}, {"Totals", "TotalUsed"}, {"Exprs", "ExprUsed"}, {"DBVars", "DBUsed"}};
        const auto found = usedValue.find(Band->Name());
        if (found == usedValue.end())
            return;
        // The band's style is the base, and the result is set on the band and on every label in
        // it. That also turns bold off again for an unused row after a used one.
        TFontStyles style = Band->Font()->Style();
        // operator[] yields an empty text for a missing value, which means not bold.
        if (v[found->second] == QLatin1String("Yes"))
            style.Include(fsBold);
        else
            style.Exclude(fsBold);
        Band->Font()->SetStyle(style);
        for (TControl* label : Band->Labels())
            label->Font()->SetStyle(style);
    };
}

}  // namespace

// --- Findings ---

std::vector<TIvoFinding> IvoDiagnose(TKelPage& Page, TFormDesigner* Designer)
{
    std::vector<TIvoFinding> findings;
    // Empty texts are dropped, so each finder returns an empty string when it has nothing to
    // report.
    const auto add = [&](const QString& Group, const QString& Section, const QString& Text) {
        if (!Text.isEmpty())
            findings.push_back({Group, Section, Text});
    };
    const std::vector<TControl*> labels = PageLabels(Page);

    // Severe problems: levels.
    for (TKelDSGuide* guide : Page.DataSourceList())
        if (Page.DataSource() && guide->DataSource() == Page.DataSource()) {
            if (Page.Detail() && guide->UpdateLevel() != Page.Detail()->UpdateLevel())
                add(SevereProblems, UpdateLevelSection,
                    QStringLiteral("The DataSources updatelevel is different than the Detail bands updatelevel"));
            break;
        }
    for (TControl* label : labels)
        add(SevereProblems, UpdateLevelSection, UpdateLevelFinding(label));

    // Severe problems: data sources.
    const auto dataSourceFinding = [&](TComponent* C, bool HasSource, const char* Kind) {
        // A data source passes, and so does having both OnDataStart and OnDataSkip handlers; a
        // single handler alone is reported.
        if (HasSource || (HasHandler(C, QStringLiteral("OnDataSkip"), Designer) &&
                          HasHandler(C, QStringLiteral("OnDataStart"), Designer)))
            return;
        add(SevereProblems, DataSourceSection,
            QString::fromLatin1(Kind) + C->Name() + ", has a nil " +
                "DataSource and one or both of the OnDataStart and OnDataSkip events are not filled in.");
    };
    // The page passes with either a DataSource or a DataSet.
    dataSourceFinding(&Page, Page.DataSource() || Page.DataSet(), "The TKelGroupPage, ");
    for (TKelBand* band : Page.SubDataBands())
        dataSourceFinding(band, static_cast<TKelSubDataBand*>(band)->DataSource() != nullptr, "The TKelSubDataBand, ");

    // Each finder runs over all labels in page order, so findings come grouped by section, not by
    // label.
    for (TControl* label : labels)
        add(PossibleErrors, BlankLabelSection, BlankLabelFinding(label));
    for (TControl* label : labels)
        add(Suggestions, MiscSection, MiscFinding(label));
    return findings;
}

QString IvoBlankLabelSummary(TKelPage& Page, TFormDesigner* Designer)
{
    const std::vector<TControl*> labels = PageLabels(Page);
    if (labels.empty())
        return QStringLiteral("There are no labels to check.");
    // The first label with a blank-label finding decides, and the summary is the same however many
    // labels are affected.
    for (TControl* label : labels)
        if (!BlankLabelFinding(label).isEmpty())
            return QStringLiteral(
                       "The above errors were caused by varlabels having both nil variables and nil Lines properties. "
                       "The new VarLabels have both of these properties, and one of the two should not be nil.") +
                   "  The new VarLabels can be used to display their Lines property much like The old TextLabels "
                   "used to, or they can also be set to display variables, just like VarLabels used to. Make sure "
                   "that either the" +
                   " varlabels get valid variables, or they get a non-nil value for their lines property before they "
                   "print.";
    (void)Designer;
    return QStringLiteral("All VarLabels Have valid variables. No errors to report.");
}

QString IvoMiscSummary(TKelPage& Page, TFormDesigner* Designer)
{
    const std::vector<TControl*> labels = PageLabels(Page);
    if (labels.empty())
        return QStringLiteral("There are no Labels to check.");
    // As with blank labels, one finding anywhere on the page is enough for the warning summary.
    for (TControl* label : labels)
        if (!MiscFinding(label).isEmpty())
            return QStringLiteral("The above errors effect the appearance of your report, and should probably be fixed.");
    (void)Designer;
    return QStringLiteral("No miscellaneous errors to report.");
}

// Each call reads its describing form anew from the resources.
QByteArray IvoOverviewForm() { return Resource("overview.kfm"); }
QByteArray IvoDiagnosticForm() { return Resource("diagnostic.kfm"); }
QByteArray IvoVariablesForm() { return Resource("variables.kfm"); }

// --- Running ---

namespace {

template <class SetUp>
void RunDescribing(const QByteArray& Form, const QString& Name, SetUp&& Prepare,
                   const std::function<void(TKelReport&)>& Finish)
{
    TDescribeRun run;
    // Prepare runs before Load, so Values and Walks are set before any form event can fire. The
    // report then goes to Finish while root and run are still alive.
    Prepare(run);
    TFormRootPtr root = run.Load(Form, Name);
    TKelReport* report = TDescribeRun::ReportOf(*root);
    Finish(*report);
}

}  // namespace

void IvoRunOverview(TKelReport* Report)
{
    // A null report or a report without a page does nothing.
    if (!Report || !Report->Page())
        return;
    TKelPage& page = *Report->Page();
    RunDescribing(IvoOverviewForm(), QStringLiteral("overview.kfm"),
                  [&](TDescribeRun& Run) { SetUpOverview(Run, Report, page); }, &RunToScreen);
}

void IvoRunDiagnostic(TKelReport* Report, TFormDesigner* Designer)
{
    if (!Report || !Report->Page())
        return;
    TKelPage& page = *Report->Page();
    // Findings are computed before the form is read and shared with the section walks through the
    // pointer.
    auto findings = std::make_shared<std::vector<TIvoFinding>>(IvoDiagnose(page, Designer));
    RunDescribing(IvoDiagnosticForm(), QStringLiteral("diagnostic.kfm"),
                  [&](TDescribeRun& Run) { SetUpDiagnostic(Run, page, Designer, findings); }, &RunToScreen);
}

void IvoRunVariablesReport(TKelGrouppage* Page, const TKelDSVariableOptions& Options)
{
    if (!Page)
        return;
    RunDescribing(IvoVariablesForm(), QStringLiteral("variables.kfm"),
                  [&](TDescribeRun& Run) { SetUpVariables(Run, *Page, Options); }, &RunToScreen);
}

std::unique_ptr<TIvoIvoFile> IvoVariablesPages(TKelGrouppage* Page, const TKelDSVariableOptions& Options)
{
    std::unique_ptr<TIvoIvoFile> pages;
    RunDescribing(IvoVariablesForm(), QStringLiteral("variables.kfm"),
                  [&](TDescribeRun& Run) { SetUpVariables(Run, *Page, Options); }, [&pages](TKelReport& R) {
                      R.SetPrompt(false);
                      R.SetSuppressStatus(true);
                      R.Page()->PageSetup()->SetDestination(destScreen);
                      // OnPreview is replaced by a no-op handler, and after Run the produced pages
                      // are taken from the page.
                      R.Page()->OnPreview = [](TPersistent*) {};
                      R.Run();
                      pages = R.Page()->TakeIvoFile();
                  });
    return pages;
}

std::unique_ptr<TIvoIvoFile> IvoDescribingPages(TKelReport* Report, bool Diagnostic, TFormDesigner* Designer)
{
    // Unlike the screen entry points, a missing report or page throws here, and so does a run that
    // yields no pages.
    if (!Report || !Report->Page())
        throw Exception(QStringLiteral("the form holds no report with a page"));
    TKelPage& page = *Report->Page();
    // A form read outside the designer has its bands in reading order.
    page.OrderBands();
    // Findings are computed for both kinds; only the diagnostic set-up uses them.
    auto findings = std::make_shared<std::vector<TIvoFinding>>(IvoDiagnose(page, Designer));
    std::unique_ptr<TIvoIvoFile> pages;
    const auto toFile = [&pages](TKelReport& R) {
        TKelPage* p = R.Page();
        R.SetPrompt(false);
        R.SetSuppressStatus(true);
        p->PageSetup()->SetDestination(destScreen);
        p->OnPreview = [](TPersistent*) {};
        R.Run();
        pages = p->TakeIvoFile();
    };
    if (Diagnostic)
        RunDescribing(IvoDiagnosticForm(), QStringLiteral("diagnostic.kfm"),
                      [&](TDescribeRun& Run) { SetUpDiagnostic(Run, page, Designer, findings); }, toFile);
    else
        RunDescribing(IvoOverviewForm(), QStringLiteral("overview.kfm"),
                      [&](TDescribeRun& Run) { SetUpOverview(Run, Report, page); }, toFile);
    if (!pages)
        throw Exception(QStringLiteral("the describing report produced no pages"));
    return pages;
}

}  // namespace ivo
