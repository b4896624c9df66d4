#pragma once

#include "host/classes.h"
#include "host/filer.h"

#include <QByteArray>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// One `object Name: TClass ... end` block of a form file.
struct TFormObject {
    bool Inherited = false;  // `inherited`: the component exists already
    QString Name;            // empty for an unnamed component
    QString ClassName;
    int Line = 0;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
};

// Parses form text into its object tree without creating anything. Raises
// EFormError naming SourceName, the line and what was expected.
TFormObject ParseFormText(const QByteArray& Text, const QString& SourceName);

// Gives the handler bound to a method name, or an empty value when the
// application has no such method. The handler must be exactly the event's
// std::function type.
using TEventResolver = std::function<std::any(const QString& MethodName)>;

// A table of named handlers an application binds a form's events with. A
// handler is stored as the type given, so name the event type for a lambda:
//   Methods.Add<TNotifyEvent>("BandBeforePrint", [](TPersistent* Sender) { ... });
class TMethodTable {
public:
    template <class F>
    void Add(const QString& MethodName, F Handler)
    {
        FMethods[MethodName.toLower()] = std::move(Handler);
    }
    std::any Find(const QString& MethodName) const;
    // A resolver over this table; the table must outlive it.
    TEventResolver Resolver() const;

private:
    std::map<QString, std::any> FMethods;
};

// The root of a loaded form: owns every component the file holds and keeps
// the file's top object class name and the method names its events are
// bound to, so that saving writes them back.
class TFormRoot : public TComponent {
    IVO_CLASS(TFormRoot, TComponent)

public:
    explicit TFormRoot(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    // The class the form file names for its top object; ClassName() when empty.
    QString FormClassName() const;
    void SetFormClassName(const QString& Value) { FFormClassName = Value; }

    // The method bound to an event of a component this form owns (Path is
    // the event property, dotted for a sub-object's: Font.OnChange); empty
    // when none. An empty MethodName unbinds.
    QString MethodName(const TComponent* Instance, const QString& Path) const;
    void SetMethodName(const TComponent* Instance, const QString& Path, const QString& MethodName);

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    QString FFormClassName;
    std::map<std::pair<const TComponent*, QString>, QString> FMethodNames;
};

struct TFreeComponent {
    void operator()(TComponent* Component) const { Component->Free(); }
};
using TFormRootPtr = std::unique_ptr<TFormRoot, TFreeComponent>;

// Reads a form into Root: the top object's name becomes Root's name; its
// class must be Root's (any class for a TFormRoot, which keeps it). Child
// components are created with Root as owner and get their parent from
// their nesting; references and events are resolved once the whole form is
// read, then Loaded runs on Root and every component in creation order.
//
// Events: with a Resolver each method name must resolve to a handler of the
// event's type; without one the names are only kept (for a designer). On any
// error the components created so far are freed and EFormError is raised.
void ReadForm(const QByteArray& Text, const QString& SourceName, TComponent& Root,
              const TEventResolver& Resolver = {});
// Reads a form file into a new TFormRoot.
TFormRootPtr LoadForm(const QString& FileName, const TEventResolver& Resolver = {});

// Writes Root and every component it owns, nested by parent. Properties at
// their stored default are left out.
QByteArray WriteForm(TComponent& Root);
// Writes to a temporary file beside FileName and renames it over FileName,
// so a failed save leaves the previous file as it was.
void SaveForm(TComponent& Root, const QString& FileName);

}  // namespace ivo
#pragma GCC visibility pop
