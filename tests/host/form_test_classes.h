#pragma once

#include "host/controls.h"
#include "host/filer.h"
#include "host/typinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Component classes that carry one published property of every kind, used
// by the form file tests and the form reader's fuzz target.

namespace ivo::formtest {

enum TSampleKind : uint8_t { skPlain, skFancy, skOdd };
enum TSampleOption : uint8_t { soBold, soWide, soTall };
using TSampleOptions = TSet<TSampleOption>;

// Components alive now, to show that failed loads free what they made.
extern int LiveSamples;
// Names of components in the order their Loaded ran.
extern QStringList LoadedLog;

class TSampleItem : public TPersistent {
    IVO_CLASS(TSampleItem, TPersistent)

public:
    QString FCaption;
    int FWidth = 10;
};

// A plain component, the target of references.
class TSampleSource : public TComponent {
    IVO_CLASS(TSampleSource, TComponent)

public:
    explicit TSampleSource(TComponent* AOwner) : TComponent(AOwner) { ++LiveSamples; }
    ~TSampleSource() override { --LiveSamples; }
    void Loaded() override;
};

class TSampleWidget : public TPanel {
    IVO_CLASS(TSampleWidget, TPanel)

public:
    explicit TSampleWidget(TComponent* AOwner) : TPanel(AOwner) { ++LiveSamples; }
    ~TSampleWidget() override { --LiveSamples; }
    void Loaded() override;
    void DefineProperties(TFiler& Filer) override;

    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }

    int FCount = 0;
    int64_t FBig = 0;
    double FRatio = 1.5;
    QString FTitle;        // no default: always written
    QString FNote;         // default empty
    TSampleKind FKind = skPlain;
    bool FActive = false;
    TSampleOptions FOptions{soBold};
    TColor FShade = clBtnFace;
    QStringList FLines;
    TSampleSource* FSource = nullptr;
    TSampleWidget* FBuddy = nullptr;
    TNotifyEvent FOnClick;
    QByteArray FData;
    std::vector<std::unique_ptr<TSampleItem>> FItems;
    // Extra stream properties.
    int FOrder = 0;
    QString FVersion = QStringLiteral("v1");
    QStringList FHidden;
    QByteArray FPicture;
    bool FLegacySeen = false;
    // Set by Loaded: the source reference was already resolved.
    bool FSourceSeenInLoaded = false;
    bool FLoadingDuringLoaded = false;
};

}  // namespace ivo::formtest
