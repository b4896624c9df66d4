/*
 * Turns a root component and everything it owns into form text, and saves that text to a file.
 * TFormSaver starts at the root and gives each object its stored published properties, then the
 * properties it defines itself, then the owned components nested in it, so the text follows the
 * parent tree. Sub-object properties are written inline under a dotted prefix held by the writer.
 * Collection items clear that prefix and suppress events, and each prefix change is undone before
 * the helper returns. SaveForm builds the whole text first and only then replaces the file through
 * QSaveFile.
 */
#include "host/formfile.h"

#include "host/graphics.h"
#include "host/typinfo.h"

#include <QSaveFile>

namespace ivo {

namespace {

// Writes a root and what it owns: each component's published properties
// that differ from their defaults, then its defined properties, then the
// components nested in it.
class TFormSaver {
public:
    // FFormRoot is null when the root is not a TFormRoot; the plain class name is then written,
    // and WriteEvent writes no events at all.
    explicit TFormSaver(TComponent& Root) : FWriter(&Root), FRoot(Root), FFormRoot(dynamic_cast<TFormRoot*>(&Root)) {}

    QByteArray Write()
    {
        // The root is always written without the ancestor flag, and a form root appears under its
        // form class name rather than ClassName().
        FWriter.BeginObject(false, FRoot.Name(), FFormRoot ? FFormRoot->FormClassName() : FRoot.ClassName());
        WriteContents(FRoot);
        FWriter.EndObject();
        return FWriter.Text();
    }

private:
    void WriteComponent(TComponent& Component)
    {
        // The first argument marks a component that csAncestor flags in its state.
        FWriter.BeginObject(Component.ComponentState().Contains(csAncestor), Component.Name(), Component.ClassName());
        WriteContents(Component);
        FWriter.EndObject();
    }

    void WriteContents(TComponent& Component)
    {
        WriteProperties(Component, Component);
        Component.DefineProperties(FWriter);
        // Each call scans the root's whole component list and keeps those nested directly in
        // Component. Children therefore come out in the root's component order, and every level
        // costs one full pass.
        for (int i = 0; i < FRoot.ComponentCount(); ++i) {
            TComponent* child = FRoot.Components(i);
            if (NestedIn(*child) == &Component)
                WriteComponent(*child);
        }
    }

    // The written component a child is nested in: its parent when the form
    // owns that parent, otherwise the root.
    TComponent* NestedIn(TComponent& Child) const
    {
        TComponent* parent = Child.HasParent() ? Child.GetParentComponent() : nullptr;
        // A child with no parent, or with a parent the form does not own, goes under the root, so
        // it still gets a place in the text.
        if (!parent || parent->Owner() != &FRoot)
            return &FRoot;
        return parent;
    }

    void WriteProperties(TComponent& Component, TPersistent& Instance)
    {
        for (const TPropInfo* prop : GetPropList(Instance.ClassInfo())) {
            if (!prop->IsStored(Instance))
                continue;
            // Class and method properties skip the default test because WriteSubObject and
            // WriteEvent decide for themselves. A reference to an unnamed component, or to one
            // another form owns, is dropped entirely by HasText.
            if (prop->Kind == tkClass)
                WriteSubObject(Component, Instance, *prop);
            else if (prop->Kind == tkMethod)
                WriteEvent(Component, *prop);
            else if (!prop->IsDefault(Instance) && HasText(Component, Instance, *prop)) {
                FWriter.BeginProperty(prop->Name);
                WriteValue(Component, Instance, *prop);
                FWriter.EndProperty();
            }
        }
    }

    // A reference is written only to a named component of this form.
    bool HasText(TComponent&, TPersistent& Instance, const TPropInfo& Prop) const
    {
        if (Prop.Kind != tkComponent)
            return true;
        const TComponent* target = Prop.GetComponent(Instance);
        return !target->Name().isEmpty() && (target == &FRoot || target->Owner() == &FRoot);
    }

    void WriteSubObject(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop)
    {
        TPersistent* object = Prop.GetObject(Instance);
        if (!object)
            return;
        const QString outer = FWriter.PropertyPrefix();
        // For a Font property the prefix becomes "Font.", and a sub-object inside it extends this
        // to "Font.X.". The outer prefix is restored afterwards so that sibling properties keep
        // their own names.
        FWriter.SetPropertyPrefix(outer + Prop.Name + QLatin1Char('.'));
        WriteProperties(Component, *object);
        object->DefineProperties(FWriter);
        FWriter.SetPropertyPrefix(outer);
    }

    void WriteEvent(TComponent& Component, const TPropInfo& Prop)
    {
        // Mapping a handler to a method name needs the form root, and events are never written
        // while an item list is open.
        if (!FFormRoot || FItemDepth > 0)
            return;
        // The name is looked up together with the dotted prefix, so an event on a sub-object is
        // asked for as "Prefix.Name".
        const QString method = FFormRoot->MethodName(&Component, FWriter.PropertyPrefix() + Prop.Name);
        if (method.isEmpty())
            return;
        FWriter.BeginProperty(Prop.Name);
        FWriter.WriteIdent(method);
        FWriter.EndProperty();
    }

    void WriteValue(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop)
    {
        switch (Prop.Kind) {
        case tkInteger:
            FWriter.WriteInteger(Prop.GetOrdinal(Instance));
            return;
        case tkEnumeration:
            FWriter.WriteIdent(MemberName(Prop, Prop.GetOrdinal(Instance)));
            return;
        case tkSet:
            // The ordinal is read as a bit mask, with one bit per member ordinal.
            FWriter.WriteSet(SetMembers(Prop, uint64_t(Prop.GetOrdinal(Instance))));
            return;
        case tkColor:
            WriteColor(TColor(Prop.GetOrdinal(Instance)));
            return;
        case tkFloat:
            FWriter.WriteFloat(Prop.GetFloat(Instance));
            return;
        case tkString:
            FWriter.WriteString(Prop.GetString(Instance));
            return;
        case tkStrings:
            FWriter.WriteListBegin();
            for (const QString& s : Prop.GetStrings(Instance))
                FWriter.WriteString(s);
            FWriter.WriteListEnd();
            return;
        case tkComponent:
            FWriter.WriteIdent(Prop.GetComponent(Instance)->Name());
            return;
        case tkBinary:
            FWriter.WriteBinary(Prop.GetBinary(Instance));
            return;
        case tkItems:
            WriteItems(Component, Instance, Prop);
            return;
        // These kinds are already handled in WriteProperties and never reach this switch.
        case tkClass:
        case tkMethod:
            return;
        }
    }

    static QString MemberName(const TPropInfo& Prop, int64_t Ordinal)
    {
        // An ordinal outside Names raises EWriteError, which stops the whole write.
        if (Ordinal < 0 || Ordinal >= Prop.Names.size())
            throw EWriteError(QStringLiteral("Value %1 of %2 is not one of its members").arg(Ordinal).arg(Prop.Name));
        return Prop.Names[qsizetype(Ordinal)];
    }

    static QStringList SetMembers(const TPropInfo& Prop, uint64_t Bits)
    {
        QStringList members;
        // Bit n names member n; for example, bits 0b101 give members 0 and 2. A set bit beyond
        // Names throws through MemberName.
        for (int ordinal = 0; ordinal < 64; ++ordinal)
            if (Bits & (uint64_t(1) << ordinal))
                members.append(MemberName(Prop, ordinal));
        return members;
    }

    void WriteColor(TColor Color)
    {
        QString name;
        // Named colours are written as identifiers and all others as eight hex digits; RGB(1, 2,
        // 3) becomes 00030201.
        if (ColorToIdent(Color, name))
            FWriter.WriteIdent(name);
        else
            FWriter.WriteHex(uint32_t(Color), 8);
    }

    void WriteItems(TComponent& Component, TPersistent& Instance, const TPropInfo& Prop)
    {
        const QString outer = FWriter.PropertyPrefix();
        // Items start with an empty prefix, so their properties are named as on the item itself.
        // The raised FItemDepth keeps WriteEvent silent until the list closes.
        FWriter.SetPropertyPrefix(QString());
        ++FItemDepth;
        FWriter.BeginItems();
        const int count = Prop.Items.Count(Instance);
        for (int i = 0; i < count; ++i) {
            TPersistent* item = Prop.Items.Item(Instance, i);
            FWriter.BeginItem();
            WriteProperties(Component, *item);
            item->DefineProperties(FWriter);
            FWriter.EndItem();
        }
        FWriter.EndItems();
        --FItemDepth;
        FWriter.SetPropertyPrefix(outer);
    }

    TWriter FWriter;
    TComponent& FRoot;
    TFormRoot* FFormRoot;
    // The number of item lists open at the moment.
    int FItemDepth = 0;
};

}  // namespace

QByteArray WriteForm(TComponent& Root)
{
    return TFormSaver(Root).Write();
}

void SaveForm(TComponent& Root, const QString& FileName)
{
    // The whole text is made before the file is touched, so an error while
    // writing a component leaves the old file alone as well.
    const QByteArray text = WriteForm(Root);
    // QSaveFile writes to a temporary file, and only commit replaces the target; throwing before
    // commit leaves the old file in place.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create form file %1: %2").arg(FileName, file.errorString()));
    // A short write counts as a failure, just as a failed commit does.
    if (file.write(text) != text.size() || !file.commit())
        throw EWriteError(QStringLiteral("Cannot write form file %1: %2").arg(FileName, file.errorString()));
}

}  // namespace ivo
