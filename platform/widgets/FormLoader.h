// Builds a window from its stored settings. A settings file is a JSON object: the window's Kind
// (its class name), Name, properties, Font, events and Components; each component the same with
// its own Kind. Properties are set by name through Qt's property system; a property whose type is
// a component pointer names another component (DataSource, FocusControl, ...); an "On..." key
// binds the component's signal of that name to the window's handler slot of the given name.
// Anything unknown is a load error, so a typo in a settings file never goes unnoticed.
#pragma once

#include "Exceptions.h"

#include <QFont>
#include <QJsonObject>
#include <QPalette>
#include <QString>
#include <QVariantMap>

#include <functional>

class QObject;
class QWidget;
class TForm;

class ESettingsError : public Exception
{
public:
    using Exception::Exception;
};

namespace FormLoader {

// Makes one component. Visual components take parentWidget as their parent; the others take the
// window (owner).
using Factory = std::function<QObject *(QWidget *parentWidget, TForm *owner)>;

void registerKind(const QString &kind, Factory factory);

// A font setting (Name, Height in pixels, and Color where palette is given) over font; throws
// ESettingsError naming owner for anything else.
QFont font(QFont font, const QVariantMap &settings, const QString &owner, QPalette *palette = nullptr);

// Loads the settings at resourcePath (":/forms/<unit>.json") into form.
void load(TForm *form, const QString &resourcePath);
// Loads settings already parsed; source names them in error messages.
void load(TForm *form, const QJsonObject &settings, const QString &source);

} // namespace FormLoader
