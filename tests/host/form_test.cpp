/*
 * Tests the text form format end to end: building a form in code, writing it, reading text back
 * into a root, and checking the result against a fixture, against expected values and errors, and
 * against component lifetimes. MakeSampleForm builds one root with a source, an outer widget
 * holding a non-default value of every property kind, and an inner widget nested in it; the
 * round-trip and save tests start from it, while the others read small inline texts. The failure
 * tests compare LiveSamples before and after a read and check that the root ends with no
 * components. LiveSamples and LoadedLog are globals from form_test_classes.cpp, so each test reads
 * them relative to a value it takes first or clears.
 */
#include "form_test_classes.h"

#include "host/formfile.h"
#include "host/graphics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace ivo;
using namespace ivo::formtest;

namespace {

// A failed open is only recorded as a test failure; readAll on the unopened file then gives an
// empty array, so the caller's comparison still runs and fails with a visible difference.
QByteArray ReadFixture(const char* Name)
{
    QFile file(QStringLiteral(IVO_TEST_DATA_DIR "/") + QLatin1String(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

// A form that sets every kind of property away from its default.
TFormRootPtr MakeSampleForm()
{
    // The caller owns the returned root, and every component below is created with the root as
    // owner, which the round-trip test checks after loading.
    TFormRootPtr root(new TFormRoot);
    root->SetName(QStringLiteral("ReportForm"));
    root->SetFormClassName(QStringLiteral("TReportForm"));
    root->SetTag(7);

    auto* source = new TSampleSource(root.get());
    source->SetName(QStringLiteral("Customers"));

    auto* outer = new TSampleWidget(root.get());
    outer->SetName(QStringLiteral("Outer"));
    outer->SetBounds(10, 20, 400, 200);
    // One caption mixes a single quote, double quotes, a tab, CR LF and non-ASCII letters and a
    // euro sign, so every kind of escaping the writer does is exercised at once; the check after
    // loading compares it unchanged.
    outer->SetCaption(QStringLiteral("It's a \"report\"\tline\r\nnext ünïcode €"));
    outer->SetColor(clWhite);
    outer->Font()->SetName(QStringLiteral("Courier New"));
    outer->Font()->SetStyle(TFontStyles{fsBold, fsItalic});
    outer->Font()->SetColor(RGB(1, 2, 3));
    outer->SetCount(-42);
    // 1234567890123 does not fit in 32 bits, so Big only survives if it is written and read as a
    // 64-bit integer.
    outer->FBig = 1234567890123LL;
    // 0.1 has no exact binary value; the exact equality check after loading needs the writer to
    // emit enough digits to read back the same double.
    outer->FRatio = 0.1;
    outer->FTitle = QStringLiteral("A title long enough to be split over more than one line of the form file, "
                                   "because long strings are continued with a plus sign");
    outer->FNote = QStringLiteral("note");
    outer->FKind = skOdd;
    outer->FActive = true;
    outer->FOptions = TSampleOptions{soWide, soTall};
    outer->FShade = TColor(0x00123456);
    // The empty middle entry and the quoted apostrophes test that list entries keep empty strings
    // and doubled quotes.
    outer->FLines = QStringList{QStringLiteral("first"), QString(), QStringLiteral("third 'quoted'")};
    outer->FSource = source;
    // The bytes include 00, FF, 7F and 80, the edges of signed and unsigned byte ranges.
    outer->FData = QByteArray::fromHex("00FF7F8001020304050607080910111213141516171819202122232425262728293031");
    outer->FItems.push_back(std::make_unique<TSampleItem>());
    outer->FItems.back()->FCaption = QStringLiteral("Amount");
    outer->FItems.back()->FWidth = 80;
    // The second item is left with Caption empty and Width 10, both its registered defaults, so
    // the list holds one item with properties and one with none.
    outer->FItems.push_back(std::make_unique<TSampleItem>());
    // Order, Version, Hidden and Picture are not in the class table; DefineProperties streams
    // them.
    outer->FOrder = 3;
    outer->FVersion = QStringLiteral("v2");
    outer->FHidden = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    outer->FPicture = QByteArray("\x89PNG", 4);
    // The handler name is stored on the root, keyed by component and event; no resolver exists
    // here, so only the name is written.
    root->SetMethodName(outer, QStringLiteral("OnClick"), QStringLiteral("OuterClick"));

    auto* inner = new TSampleWidget(root.get());
    inner->SetName(QStringLiteral("Inner"));
    // Owner stays the root; the parent is what nests Inner inside Outer's object block in the
    // text.
    inner->SetParent(outer);
    inner->SetBounds(1, 2, 30, 40);
    inner->FBuddy = outer;
    inner->FShade = clRed;
    // An empty set differs from the registered default of {soBold}, so it is written as an empty
    // set rather than omitted.
    inner->FOptions = TSampleOptions();
    return root;
}

}  // namespace

TEST(FormFile, EveryPropertyKindRoundTripsToIdenticalText)
{
    TFormRootPtr form = MakeSampleForm();
    // Comparing as std::string makes gtest print a readable diff of the two texts.
    const QByteArray written = WriteForm(*form);
    // The fixture was reviewed by hand once; it pins the text format.
    EXPECT_EQ(written.toStdString(), ReadFixture("every_kind.kfm").toStdString());

    TFormRootPtr loaded(new TFormRoot);
    // Reading and then writing again must give identical bytes, so nothing the writer emits is
    // lost or changed by the reader.
    ReadForm(written, QStringLiteral("every_kind.kfm"), *loaded);
    EXPECT_EQ(WriteForm(*loaded).toStdString(), written.toStdString());

    // The loaded components are new objects, so they are found by name and checked field by field.
    auto* outer = dynamic_cast<TSampleWidget*>(loaded->FindComponent(QStringLiteral("Outer")));
    auto* inner = dynamic_cast<TSampleWidget*>(loaded->FindComponent(QStringLiteral("Inner")));
    // ASSERT stops the test here so the checks below never dereference a null pointer.
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(loaded->FormClassName(), QStringLiteral("TReportForm"));
    EXPECT_EQ(loaded->Tag(), 7);
    EXPECT_EQ(inner->Parent(), outer) << "nesting gives the parent";
    EXPECT_EQ(inner->Owner(), loaded.get()) << "the form owns every component";
    EXPECT_EQ(inner->FBuddy, outer);
    EXPECT_EQ(outer->FSource, loaded->FindComponent(QStringLiteral("Customers")));
    EXPECT_EQ(outer->Caption(), QStringLiteral("It's a \"report\"\tline\r\nnext ünïcode €"));
    EXPECT_EQ(outer->Font()->Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(outer->FBig, 1234567890123LL);
    EXPECT_EQ(outer->FRatio, 0.1);
    EXPECT_EQ(outer->FOptions, (TSampleOptions{soWide, soTall}));
    EXPECT_EQ(outer->FShade, TColor(0x00123456));
    EXPECT_EQ(inner->FShade, clRed);
    EXPECT_EQ(outer->FItems.size(), 2u);
    EXPECT_EQ(outer->FItems[0]->FWidth, 80);
    EXPECT_EQ(outer->FHidden, (QStringList{"x", "y"}));
    EXPECT_EQ(outer->FPicture, QByteArray("\x89PNG", 4));
    EXPECT_EQ(outer->FVersion, QStringLiteral("v2"));
    EXPECT_EQ(outer->FOrder, 3);
    EXPECT_EQ(loaded->MethodName(outer, QStringLiteral("OnClick")), QStringLiteral("OuterClick"));
}

// Plain keeps every field at its initial value, which matches each registered default, so only
// properties without a default and defined properties that always store should appear.
TEST(FormFile, PropertiesAtTheirDefaultAreAbsent)
{
    TFormRoot root;
    root.SetName(QStringLiteral("Form1"));
    auto* widget = new TSampleWidget(&root);
    widget->SetName(QStringLiteral("Plain"));
    // Each name is searched with a trailing " =", so it matches an assignment and not a class name
    // or a longer word.
    const QString text = QString::fromUtf8(WriteForm(root));
    for (const char* absent : {"Count", "Big", "Ratio", "Note", "Kind", "Active", "Options", "Shade", "Lines",
                               "Source", "OnClick", "Data", "Columns", "Font.", "Caption", "Visible", "Hidden",
                               "Picture", "Tag", "BevelOuter", "ParentColor"})
        EXPECT_FALSE(text.contains(QLatin1String(absent) + QLatin1String(" ="))) << absent << "\n" << text.toStdString();
    // A property without a default is always written, even when empty.
    EXPECT_TRUE(text.contains(QLatin1String("Title = ''")));
    // No Columns item is written, so this Width is the widget's own property and not an item's,
    // whose default of 10 would have omitted it.
    EXPECT_TRUE(text.contains(QLatin1String("Width = 0")));
    // Defined properties decide for themselves: these two always write.
    EXPECT_TRUE(text.contains(QLatin1String("Order = 0")));
    // Order and Version are defined with a store flag of true, so their initial values 0 and v1
    // are written.
    EXPECT_TRUE(text.contains(QLatin1String("Version = v1")));
}

TEST(FormFile, ReadsEverySpellingOfValues)
{
    struct Case {
        const char* name;
        const char* property;
        std::function<bool(const TSampleWidget&)> check;
    };
    // Worked spellings: 'a'#9'b'#$41 is a, tab, b and code 65, giving "a\tbA"; $8000000F is
    // 2147483663 unsigned, and minus 2^32 that is -2147483633, so both system colour cases name
    // the same 32-bit value.
    const Case cases[] = {
        {"char codes between quoted parts", "Title = 'a'#9'b'#$41", [](auto& w) { return w.FTitle == "a\tbA"; }},
        {"plus continues over lines", "Title = 'ab' +\n  'cd' +\n #33", [](auto& w) { return w.FTitle == "abcd!"; }},
        {"doubled quote", "Title = 'it''s'", [](auto& w) { return w.FTitle == "it's"; }},
        {"empty string", "Title = ''", [](auto& w) { return w.FTitle.isEmpty(); }},
        {"UTF-8 text", "Title = 'Größe €'", [](auto& w) { return w.FTitle == QStringLiteral("Größe €"); }},
        {"negative integer", "Count = -2147483648", [](auto& w) { return w.FCount == INT32_MIN; }},
        {"hex integer", "Count = $7F", [](auto& w) { return w.FCount == 127; }},
        {"64-bit integer", "Big = -9223372036854775808", [](auto& w) { return w.FBig == INT64_MIN; }},
        {"float with exponent", "Ratio = -2.5e-3", [](auto& w) { return w.FRatio == -0.0025; }},
        {"integer for a float", "Ratio = 3", [](auto& w) { return w.FRatio == 3.0; }},
        {"member in any case", "Kind = SKFANCY", [](auto& w) { return w.FKind == skFancy; }},
        {"Boolean", "Active = true", [](auto& w) { return w.FActive; }},
        {"empty set", "Options = []", [](auto& w) { return w.FOptions.Empty(); }},
        {"set", "Options = [soTall,soBold]", [](auto& w) { return w.FOptions == TSampleOptions{soBold, soTall}; }},
        {"colour name", "Shade = clBtnFace", [](auto& w) { return w.FShade == clBtnFace; }},
        {"colour number", "Shade = 255", [](auto& w) { return w.FShade == clRed; }},
        {"system colour as unsigned hex", "Shade = $8000000F", [](auto& w) { return w.FShade == clBtnFace; }},
        {"system colour as signed number", "Shade = -2147483633", [](auto& w) { return w.FShade == clBtnFace; }},
        {"string list", "Lines = (\n 'a'\n 'b' + 'c')", [](auto& w) { return w.FLines == QStringList{"a", "bc"}; }},
        {"empty list", "Lines = ()", [](auto& w) { return w.FLines.isEmpty(); }},
        {"binary over lines", "Data = {\n 0A0b\n FF }", [](auto& w) { return w.FData == QByteArray("\x0A\x0B\xFF", 3); }},
        {"nil reference", "Source = nil", [](auto& w) { return w.FSource == nullptr; }},
        {"reference to a later component", "Source = Later", [](auto& w) { return w.FSource && w.FSource->Name() == "Later"; }},
        {"dotted sub-property", "Font.Name = 'Arial Black'", [](auto& w) { return w.Font()->Name() == "Arial Black"; }},
        {"sub-object set", "Font.Style = [fsUnderline]", [](auto& w) { return w.Font()->Style() == TFontStyles{fsUnderline}; }},
        {"item list", "Columns = <\n item\n Width = 5\n end\n item\n end>",
         [](auto& w) { return w.FItems.size() == 2 && w.FItems[0]->FWidth == 5 && w.FItems[1]->FWidth == 10; }},
        {"legacy property read and dropped", "DataSet = Table1", [](auto& w) { return w.FLegacySeen; }},
        {"defined binary", "Picture = {CAFE}", [](auto& w) { return w.FPicture == QByteArray("\xCA\xFE", 2); }},
        {"property names in any case", "COUNT = 5", [](auto& w) { return w.FCount == 5; }},
    };
    for (const Case& c : cases) {
        // Each case's assignment is placed inside W, and Later is declared after W so a forward
        // reference can be tested.
        const QByteArray text = QByteArray("object F: TFormRoot\n object W: TSampleWidget\n  ") + c.property +
                                "\n end\n object Later: TSampleSource\n end\nend\n";
        TFormRoot root;
        try {
            ReadForm(text, QStringLiteral("values.kfm"), root);
        } catch (const Exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        // The item case expects the second item's Width to be 10, its field initial value, because
        // that item sets no properties.
        auto* w = dynamic_cast<TSampleWidget*>(root.FindComponent(QStringLiteral("W")));
        ASSERT_TRUE(w) << c.name;
        EXPECT_TRUE(c.check(*w)) << c.name;
    }
}

TEST(FormFile, BadInputNamesFileLineAndExpectationAndFreesWhatWasLoaded)
{
    struct Case {
        const char* name;
        const char* text;
        int line;
        const char* expected;  // a part of the message
    };
    const Case cases[] = {
        {"empty file", "", 1, "expected \"object\""},
        {"missing end", "object F: TFormRoot\n object A: TSampleWidget\n end\n", 4, "expected \"end\" of F"},
        {"garbage after the form", "object F: TFormRoot\nend\nobject", 3, "end of the file"},
        {"missing =", "object F: TFormRoot\n object A: TSampleWidget\n  Count 5\n end\nend", 3, "expected \"=\" after Count"},
        {"unclosed string", "object F: TFormRoot\n object A: TSampleWidget\n  Title = 'abc\n end\nend", 3, "closing quote"},
        {"char code too large", "object F: TFormRoot\n object A: TSampleWidget\n  Title = #70000\n end\nend", 3, "65535"},
        {"odd hex digits", "object F: TFormRoot\n object A: TSampleWidget\n  Data = {ABC}\n end\nend", 3, "even number"},
        {"unknown class", "object F: TFormRoot\n object A: TSampleWidget\n end\n object B: TNoSuchThing\n end\nend", 4,
         "unknown class TNoSuchThing"},
        {"non-component class", "object F: TFormRoot\n object A: TFont\n end\nend", 2, "unknown class TFont"},
        {"unknown property", "object F: TFormRoot\n object A: TSampleWidget\n  Colr = clRed\n end\nend", 3,
         "unknown property Colr of TSampleWidget"},
        {"unknown sub-property", "object F: TFormRoot\n object A: TSampleWidget\n  Font.Colour = 1\n end\nend", 3,
         "unknown property Font.Colour of TFont"},
        {"value for a sub-object", "object F: TFormRoot\n object A: TSampleWidget\n  Font = 1\n end\nend", 3,
         "Font.Name = ..."},
        {"string for an integer", "object F: TFormRoot\n object A: TSampleWidget\n  Count = '5'\n end\nend", 3,
         "expected an integer for Count, found a string"},
        {"integer out of the property's range", "object F: TFormRoot\n object A: TSampleWidget\n  Count = 2147483648\n end\nend", 3,
         "from -2147483648 to 2147483647"},
        {"integer out of 64 bits", "object F: TFormRoot\n object A: TSampleWidget\n  Big = 99999999999999999999\n end\nend", 3,
         "out of range"},
        {"unknown member", "object F: TFormRoot\n object A: TSampleWidget\n  Kind = skNone\n end\nend", 3,
         "expected one of skPlain, skFancy, skOdd for Kind, found identifier skNone"},
        {"unknown set member", "object F: TFormRoot\n object A: TSampleWidget\n  Options = [soBold, soHuge]\n end\nend", 3,
         "found identifier soHuge"},
        {"unknown colour", "object F: TFormRoot\n object A: TSampleWidget\n  Shade = clPuce\n end\nend", 3,
         "colour name or number"},
        {"strings expected in a list", "object F: TFormRoot\n object A: TSampleWidget\n  Lines = ('a'\n 5)\n end\nend", 4,
         "a string in the list"},
        {"unresolved reference", "object F: TFormRoot\n object A: TSampleWidget\n  Source = Nowhere\n end\nend", 3,
         "unresolved reference Nowhere for Source of A"},
        {"reference of the wrong class", "object F: TFormRoot\n object A: TSampleWidget\n  Source = A\n end\nend", 3,
         "found A (a TSampleWidget)"},
        {"duplicate name", "object F: TFormRoot\n object A: TSampleWidget\n end\n object A: TSampleSource\n end\nend", 4,
         "already exists"},
        {"defined property of the wrong kind", "object F: TFormRoot\n object A: TSampleWidget\n  Order = x\n end\nend", 3,
         "expected an integer, found an identifier"},
        {"defined list not read to its end", "object F: TFormRoot\n object A: TSampleWidget\n  Hidden = ('a' 1)\n end\nend", 3,
         "expected a string, found an integer"},
        {"inherited component missing", "object F: TFormRoot\n inherited A: TSampleWidget\n end\nend", 2,
         "expected an inherited component named A"},
        {"nesting too deep", nullptr, 2, "levels of nesting"},
    };
    for (const Case& c : cases) {
        QByteArray text = c.text ? QByteArray(c.text) : QByteArray();
        if (!c.text)
            text = "object F: TFormRoot\n Lines = " + QByteArray(200, '(') + QByteArray(200, ')') + "\nend\n";
        // The root itself is not a sample class, so only components made during the read change
        // LiveSamples.
        const int liveBefore = LiveSamples;
        TFormRoot root;
        try {
            ReadForm(text, QStringLiteral("bad.kfm"), root);
            // Reaching this line means ReadForm returned normally; the checks after the catch
            // still run for that case.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EFormError& e) {
            EXPECT_EQ(e.SourceName(), QStringLiteral("bad.kfm")) << c.name;
            EXPECT_EQ(e.Line(), c.line) << c.name << ": " << e.what();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("bad.kfm, line %1: ").arg(c.line))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expected))) << c.name << ": " << e.what();
        }
        // These three checks run whether or not an error came, so a partial load must be undone
        // and loading state cleared.
        EXPECT_EQ(root.ComponentCount(), 0) << c.name << ": what was loaded is freed";
        EXPECT_EQ(LiveSamples, liveBefore) << c.name;
        EXPECT_FALSE(root.ComponentState().Contains(csLoading)) << c.name;
    }
}

TEST(FormFile, ReadingIntoAComponentRootChecksItsClass)
{
    // The root is a widget, not a form, so the top object's class must match it; the first read
    // fails on TSampleSource, and the same instance then accepts a matching text.
    TSampleWidget root(nullptr);
    EXPECT_THROW(ReadForm("object W: TSampleSource\nend\n", QStringLiteral("x.kfm"), root), EFormError);
    ReadForm("object W: TSampleWidget\n Count = 4\nend\n", QStringLiteral("x.kfm"), root);
    EXPECT_EQ(root.Name(), QStringLiteral("W"));
    EXPECT_EQ(root.Count(), 4);
}

TEST(FormFile, LoadedRunsInCreationOrderAfterReferencesAreResolved)
{
    // LoadedLog is global and other tests append to it, so it is cleared before this read.
    LoadedLog.clear();
    TFormRoot root;
    ReadForm("object F: TFormRoot\n"
             " object A: TSampleWidget\n  Source = C\n  object B: TSampleWidget\n  end\n end\n"
             " object C: TSampleSource\n end\n"
             "end\n",
             QStringLiteral("order.kfm"), root);
    // B is nested in A and C follows, so A, B, C is the order the objects appear in the text;
    // Loaded runs only after all three exist.
    EXPECT_EQ(LoadedLog, (QStringList{"A", "B", "C"}));
    auto* a = dynamic_cast<TSampleWidget*>(root.FindComponent(QStringLiteral("A")));
    ASSERT_TRUE(a);
    // A names C, which is read after A, so this shows references are resolved before any Loaded
    // runs.
    EXPECT_TRUE(a->FSourceSeenInLoaded) << "a reference to a later component is set before Loaded";
    EXPECT_TRUE(a->FLoadingDuringLoaded) << "csLoading is still set when Loaded runs";
    // After the read returns, neither loading flag is left on any component.
    for (int i = 0; i < root.ComponentCount(); ++i) {
        EXPECT_FALSE(root.Components(i)->ComponentState().Contains(csLoading));
        EXPECT_FALSE(root.Components(i)->ComponentState().Contains(csReading));
    }
}

TEST(FormFile, EventsBindThroughTheResolver)
{
    const QByteArray text = "object F: TFormRoot\n  object A: TSampleWidget\n    OnClick = AClick\n  end\nend\n";
    int clicks = 0;
    TMethodTable methods;
    // The table maps a handler name to a callable of the event's type; the resolver passed to
    // ReadForm looks names up in it.
    methods.Add<TNotifyEvent>(QStringLiteral("AClick"), [&](TPersistent*) { ++clicks; });

    TFormRoot root;
    ReadForm(text, QStringLiteral("events.kfm"), root, methods.Resolver());
    auto* a = dynamic_cast<TSampleWidget*>(root.FindComponent(QStringLiteral("A")));
    ASSERT_TRUE(a && a->FOnClick);
    a->FOnClick(a);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(WriteForm(root).contains("    OnClick = AClick\n")) << "the method name is written back";

    TMethodTable empty;
    TFormRoot unresolved;
    try {
        ReadForm(text, QStringLiteral("events.kfm"), unresolved, empty.Resolver());
        ADD_FAILURE() << "an unknown method name must be reported";
    } catch (const EFormError& e) {
        EXPECT_EQ(e.Line(), 3);
        EXPECT_TRUE(e.Message().contains(QLatin1String("unresolved event handler AClick for OnClick of A"))) << e.what();
    }
    EXPECT_EQ(unresolved.ComponentCount(), 0);

    TMethodTable wrongType;
    // A name bound to a callable of another signature is rejected rather than bound.
    wrongType.Add(QStringLiteral("AClick"), std::function<void()>([] {}));
    TFormRoot mistyped;
    EXPECT_THROW(ReadForm(text, QStringLiteral("events.kfm"), mistyped, wrongType.Resolver()), EFormError);

    // Without a resolver (a designer) names are kept and written back, unbound.
    TFormRoot designer;
    ReadForm(text, QStringLiteral("events.kfm"), designer);
    auto* d = dynamic_cast<TSampleWidget*>(designer.FindComponent(QStringLiteral("A")));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->FOnClick);
    EXPECT_TRUE(WriteForm(designer).contains("    OnClick = AClick\n"));
}

TEST(FormFile, FreedComponentTakesItsMethodNamesAlong)
{
    TFormRoot root;
    ReadForm("object F: TFormRoot\n object A: TSampleWidget\n  OnClick = AClick\n end\nend\n", QStringLiteral("e.kfm"), root);
    TComponent* a = root.FindComponent(QStringLiteral("A"));
    // Free removes A from the root; B is then created, so a method name still kept for A must not
    // show up on B or in the written text.
    a->Free();
    auto* b = new TSampleWidget(&root);
    b->SetName(QStringLiteral("B"));
    EXPECT_TRUE(root.MethodName(b, QStringLiteral("OnClick")).isEmpty());
    EXPECT_FALSE(WriteForm(root).contains("OnClick"));
}

TEST(FormFile, InheritedComponentsAreUpdatedNotCreated)
{
    TFormRoot root;
    // An existing component flagged as ancestor is what an inherited block updates in place; no
    // second component is created.
    auto* base = new TSampleWidget(&root);
    base->SetName(QStringLiteral("Base"));
    base->SetAncestor(true);
    ReadForm("object F: TFormRoot\n inherited Base: TSampleWidget\n  Count = 9\n end\nend\n", QStringLiteral("i.kfm"), root);
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(base->Count(), 9);
    EXPECT_TRUE(WriteForm(root).contains("inherited Base: TSampleWidget"));
}

TEST(FormFile, LoadFormReadsAFileIntoANewRoot)
{
    TFormRootPtr form = LoadForm(QStringLiteral(IVO_TEST_DATA_DIR "/every_kind.kfm"));
    EXPECT_EQ(form->Name(), QStringLiteral("ReportForm"));
    // every_kind.kfm holds the three components made by MakeSampleForm: Customers, Outer and
    // Inner.
    EXPECT_EQ(form->ComponentCount(), 3);
    EXPECT_THROW(LoadForm(QStringLiteral(IVO_TEST_DATA_DIR "/no_such_form.kfm")), EFOpenError);
}

TEST(FormFile, FailedSaveKeepsThePreviousFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.kfm"));
    TFormRootPtr form = MakeSampleForm();
    SaveForm(*form, path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    EXPECT_EQ(before, WriteForm(*form));

    // A value that cannot be stored fails the save before the file is touched.
    auto* outer = dynamic_cast<TSampleWidget*>(form->FindComponent(QStringLiteral("Outer")));
    // NaN cannot be stored as a float value, so writing the form fails.
    outer->FRatio = std::nan("");
    EXPECT_THROW(SaveForm(*form, path), EWriteError);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The earlier file content is unchanged after the failed save.
    EXPECT_EQ(saved.readAll(), before);
    saved.close();
    // Only report.kfm exists in the directory, so no temporary file is left after the failure.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.kfm")}) << "no temporary left";

    // A path inside a missing directory fails with a stream error.
    EXPECT_THROW(SaveForm(*form, dir.filePath(QStringLiteral("missing/report.kfm"))), EStreamError);
}
