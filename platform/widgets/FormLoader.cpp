// FormLoader: creates components by kind, sets their properties, resolves references and binds
// events, then fills the window's component pointers and its tab order.
#include "FormLoader.h"

#include "Alignment.h"
#include "ComponentKinds.h"
#include "EventBinding.h"
#include "Graphics.h"
#include "TCanvas.h"
#include "TForm.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Builds a window's contents from a JSON description. FormLoader::load parses the file and hands
// its object to a Loader that lives for one load. The Loader walks the nested components depth
// first, makes each through this registry and sets its properties at once, but queues references
// and tab positions. When all components exist, it resolves the queue, fills the form's pointer
// properties, chains the tab order and aligns the controls. Settings it cannot accept end the load
// with an ESettingsError. The registry is created at first use, and registerKind changes it for
// later loads.
std::map<QString, FormLoader::Factory> &kinds()
{
    static std::map<QString, FormLoader::Factory> registry = standardComponentKinds();
    return registry;
}

// Values hold blue in the high byte and red in the low one: clRed is 0x0000FF, clBlue 0xFF0000.
// They must go through toQColor, since read as Qt's RGB they would swap red and blue.
const QHash<QString, TColor> &colourNames()
{
    static const QHash<QString, TColor> names = {
        {QStringLiteral("clBlack"), 0x000000},  {QStringLiteral("clMaroon"), 0x000080},
        {QStringLiteral("clGreen"), 0x008000},  {QStringLiteral("clOlive"), 0x008080},
        {QStringLiteral("clNavy"), 0x800000},   {QStringLiteral("clPurple"), 0x800080},
        {QStringLiteral("clTeal"), 0x808000},   {QStringLiteral("clGray"), 0x808080},
        {QStringLiteral("clSilver"), 0xC0C0C0}, {QStringLiteral("clRed"), 0x0000FF},
        {QStringLiteral("clLime"), 0x00FF00},   {QStringLiteral("clYellow"), 0x00FFFF},
        {QStringLiteral("clBlue"), 0xFF0000},   {QStringLiteral("clFuchsia"), 0xFF00FF},
        {QStringLiteral("clAqua"), 0xFFFF00},   {QStringLiteral("clWhite"), 0xFFFFFF},
    };
    return names;
}

// True for a property that points to a QObject class, such as FileList of TDirectoryListBox. The
// settings can only give a component's name for it, so it takes another path than plain values.
bool isComponentPointer(const QMetaProperty &property)
{
    return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

// One load: the components made so far and what can only be finished once all exist.
class Loader
{
public:
    Loader(TForm *form, QString source) : m_form(form), m_source(std::move(source)) {}

    void run(const QJsonObject &settings);

private:
    // A pointer property waiting for its target, which the settings may list later than the
    // component that refers to it.
    struct Reference
    {
        QObject *object;
        QMetaProperty property;
        QString target;
    };
    // One TabOrder value. The order ranks a widget only among those with the same parent.
    struct TabStop
    {
        QWidget *parent;
        int order;
        QWidget *widget;
    };

    // Does not return, so code after a check may rely on what was checked. Both texts go into one
    // arg call, so a "%1" inside them is not taken for a placeholder.
    [[noreturn]] void fail(const QString &what) const
    {
        throw ESettingsError(QStringLiteral("%1: %2").arg(m_source, what));
    }

    void component(const QJsonObject &settings, QWidget *parentWidget);
    void properties(QObject *object, const QJsonObject &settings, const QStringList &structural);
    void property(QObject *object, const QString &key, const QJsonValue &value, QRect &geometry,
                  bool &geometrySet);
    void font(QWidget *widget, const QJsonValue &value);
    void event(QObject *object, const QString &key, const QJsonValue &value);
    void children(const QJsonValue &value, QWidget *parentWidget);
    void resolveReferences();
    void fillComponentFields();
    void applyTabOrder();
    void appendTabChain(QWidget *parent, std::vector<QWidget *> &chain) const;
    QString name(const QObject *object) const
    {
        return object == m_form ? m_form->objectName() : object->objectName();
    }

    TForm *m_form;
    QString m_source;
    // Components by name, without the form itself. Names are unique across the whole window, not
    // just within one container.
    QHash<QString, QObject *> m_components;
    std::vector<Reference> m_references;
    std::vector<TabStop> m_tabStops;
};

// The steps depend on each other: references and fields need every component to exist, and the tab
// order needs the stops collected while properties were set.
void Loader::run(const QJsonObject &settings)
{
    const QString kind = settings.value(QStringLiteral("Kind")).toString();
    // The settings must name the form's actual class, so a file written for another window is
    // refused before anything is changed.
    if (kind != QLatin1String(m_form->metaObject()->className()))
        fail(QStringLiteral("Die Einstellungen gehören zu '%1', nicht zu '%2'")
                 .arg(kind, QLatin1String(m_form->metaObject()->className())));
    // The name comes first because error messages and the check for duplicate names read it from
    // the form.
    m_form->setObjectName(settings.value(QStringLiteral("Name")).toString());
    properties(m_form, settings, {QStringLiteral("Kind"), QStringLiteral("Name"), QStringLiteral("Components")});
    children(settings.value(QStringLiteral("Components")), m_form);
    resolveReferences();
    fillComponentFields();
    applyTabOrder();
    // Aligned controls take their places once every size is known.
    alignControls(m_form);
    // The form's direct children have been sized by the call above, so the controls inside them
    // are now fitted into the final space.
    for (QWidget *widget : m_form->findChildren<QWidget *>())
        alignControls(widget);
}

void Loader::children(const QJsonValue &value, QWidget *parentWidget)
{
    // Only a missing key counts as "no components"; an explicit null goes on to the check below
    // and fails.
    if (value.isUndefined())
        return;
    if (!value.isArray())
        fail(QStringLiteral("'Components' ist keine Liste"));
    for (const QJsonValue &child : value.toArray()) {
        if (!child.isObject())
            fail(QStringLiteral("Ein Eintrag in 'Components' ist kein Objekt"));
        component(child.toObject(), parentWidget);
    }
}

// Checks name, kind and uniqueness before the factory runs, so a refused entry creates no object.
// The new object is entered in m_components before its nested components are read, so a child
// cannot reuse the name of its own container.
void Loader::component(const QJsonObject &settings, QWidget *parentWidget)
{
    const QString kind = settings.value(QStringLiteral("Kind")).toString();
    const QString componentName = settings.value(QStringLiteral("Name")).toString();
    if (componentName.isEmpty())
        fail(QStringLiteral("Komponente der Art '%1' ohne Namen").arg(kind));
    const auto factory = kinds().find(kind);
    if (factory == kinds().end())
        fail(QStringLiteral("Unbekannte Komponentenart '%1' für '%2'").arg(kind, componentName));
    if (m_components.contains(componentName) || componentName == m_form->objectName())
        fail(QStringLiteral("Der Name '%1' ist doppelt vergeben").arg(componentName));

    // The loader never deletes what a factory returns; a factory has to give the object an owner.
    QObject *object = factory->second(parentWidget, m_form);
    object->setObjectName(componentName);
    m_components.insert(componentName, object);
    properties(object, settings, {QStringLiteral("Kind"), QStringLiteral("Name"), QStringLiteral("Components")});

    const QJsonValue nested = settings.value(QStringLiteral("Components"));
    // Even an empty list is refused for a component that is not a widget.
    if (!nested.isUndefined()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget)
            fail(QStringLiteral("'%1' kann keine Komponenten enthalten").arg(componentName));
        // A container such as the scroll box holds its controls in a widget of its own.
        auto *container = dynamic_cast<TContainer *>(widget);
        children(nested, container ? container->ClientWidget() : widget);
    }
}

// Sets all keys except the structural ones, which the callers handle. A QJsonObject is walked in
// key order, not in file order, so the place of a property in the file does not decide when it is
// set.
void Loader::properties(QObject *object, const QJsonObject &settings, const QStringList &structural)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Starting from the current geometry lets a side that the settings leave out keep its value.
    // The collected rectangle is applied once, after the loop.
    QRect geometry = widget ? widget->geometry() : QRect();
    bool geometrySet = false;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!structural.contains(it.key()))
            property(object, it.key(), it.value(), geometry, geometrySet);
    }
    // The flag is set only for widgets, so the pointer is not null here.
    if (geometrySet)
        widget->setGeometry(geometry);
}

// Tries the meanings of a key in a fixed order: a declared property, then position, size and
// TabOrder of a control, then Font, then an event. A class that declares a property of the same
// name thus takes precedence over the built-in handling.
void Loader::property(QObject *object, const QString &key, const QJsonValue &value, QRect &geometry,
                      bool &geometrySet)
{
    const QMetaObject *meta = object->metaObject();
    // The lookup respects case, so "Width" does not hit QWidget's own read-only "width" and
    // reaches the geometry branch below.
    const int index = meta->indexOfProperty(key.toLatin1().constData());
    if (index >= 0) {
        QMetaProperty metaProperty = meta->property(index);
        if (isComponentPointer(metaProperty)) {
            if (!value.isString())
                fail(QStringLiteral("'%1.%2' muss eine Komponente nennen").arg(name(object), key));
            m_references.push_back({object, metaProperty, value.toString()});
            return;
        }
        // A setter that refuses the value says why (a picture missing, a key that is none).
        bool written = false;
        try {
            // write returns false where the JSON value does not convert to the property's type. An
            // enum property accepts the text of a key, such as "alTop" for a TAlign.
            written = metaProperty.isWritable() && metaProperty.write(object, value.toVariant());
        } catch (const ESettingsError &error) {
            // Thrown again through fail, so that the message starts with the name of the settings.
            fail(error.Message());
        }
        if (!written)
            fail(QStringLiteral("Ungültiger Wert für '%1.%2'").arg(name(object), key));
        return;
    }

    auto *widget = qobject_cast<QWidget *>(object);
    // The form is left out here: position, size and TabOrder apply to it only if its class
    // declares such properties.
    if (widget && object != m_form) {
        if (key == QLatin1String("Left") || key == QLatin1String("Top") || key == QLatin1String("Width")
            || key == QLatin1String("Height")) {
            if (!value.isDouble())
                fail(QStringLiteral("'%1.%2' ist keine Zahl").arg(name(object), key));
            const int number = value.toInt();
            // moveLeft keeps the width where setLeft would change it: a control at 0 with width
            // 100 moved to 8 still has width 100, while setLeft(8) would leave 92. Left and Width
            // can therefore be read in either order.
            if (key == QLatin1String("Left"))
                geometry.moveLeft(number);
            else if (key == QLatin1String("Top"))
                geometry.moveTop(number);
            else if (key == QLatin1String("Width"))
                geometry.setWidth(number);
            else
                geometry.setHeight(number);
            geometrySet = true;
            return;
        }
        if (key == QLatin1String("TabOrder")) {
            if (!value.isDouble())
                fail(QStringLiteral("'%1.TabOrder' ist keine Zahl").arg(name(object)));
            // The parent is asked of the widget itself, since appendTabChain compares it with the
            // widgets in the chain.
            m_tabStops.push_back({widget->parentWidget(), value.toInt(), widget});
            return;
        }
    }
    if (widget && key == QLatin1String("Font")) {
        font(widget, value);
        return;
    }
    // Signals are not properties, so event keys get past the lookup above and are recognised by
    // their prefix.
    if (key.startsWith(QLatin1String("On"))) {
        event(object, key, value);
        return;
    }
    fail(QStringLiteral("Unbekannte Eigenschaft '%1' bei '%2'").arg(key, name(object)));
}

// Starts from the widget's present font and palette, so an entry the settings omit keeps its
// value. If one entry is refused, neither font nor palette is set.
void Loader::font(QWidget *widget, const QJsonValue &value)
{
    if (!value.isObject())
        fail(QStringLiteral("'%1.Font' ist kein Objekt").arg(name(widget)));
    QPalette palette = widget->palette();
    try {
        widget->setFont(FormLoader::font(widget->font(), value.toObject().toVariantMap(), name(widget), &palette));
    } catch (const ESettingsError &error) {
        fail(error.Message());
    }
    widget->setPalette(palette);
}

// Matches the key to a signal of the component and its text to a slot of the form, then joins the
// two through an EventBinding.
void Loader::event(QObject *object, const QString &key, const QJsonValue &value)
{
    const QMetaObject *meta = object->metaObject();
    QMetaMethod signal;
    // The loop covers inherited signals too and compares names only; among overloads the first one
    // wins.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == key.toLatin1()) {
            signal = method;
            break;
        }
    }
    if (!signal.isValid())
        fail(QStringLiteral("Unbekanntes Ereignis '%1' bei '%2'").arg(key, name(object)));

    const QString handlerName = value.toString();
    const QMetaObject *formMeta = m_form->metaObject();
    QMetaMethod handler;
    // Starting at methodOffset limits handlers to slots declared by the form's own class, so
    // settings cannot bind an event to an inherited slot such as QWidget's close.
    for (int i = formMeta->methodOffset(); i < formMeta->methodCount(); ++i) {
        const QMetaMethod method = formMeta->method(i);
        // These are the two shapes EventBinding::Fire can call: no parameter, or the sender as a
        // QObject pointer.
        const bool takesSender = method.parameterCount() == 1
                                 && method.parameterMetaType(0) == QMetaType::fromType<QObject *>();
        if (method.methodType() == QMetaMethod::Slot && method.name() == handlerName.toLatin1()
            && (method.parameterCount() == 0 || takesSender)) {
            handler = method;
            break;
        }
    }
    if (handlerName.isEmpty() || !handler.isValid())
        fail(QStringLiteral("Unbekannte Ereignisbehandlung '%1' für '%2.%3'").arg(handlerName, name(object), key));

    // The binding is a child of the sender and goes away with it.
    auto *binding = new EventBinding(object, m_form, handler);
    // Fire takes no parameters, so it can be connected to a signal with any parameter list; the
    // signal's arguments are dropped.
    QObject::connect(object, signal, binding, binding->metaObject()->method(binding->metaObject()->indexOfSlot("Fire()")));
}

// Writes the queued pointers through the properties' setters. With "FileList" set to "Files" on a
// directory list, the component "Files" must exist and be a TFileListBox; an empty text writes a
// null pointer.
void Loader::resolveReferences()
{
    for (const Reference &reference : m_references) {
        QObject *target = reference.target.isEmpty() ? nullptr : m_components.value(reference.target);
        if (!reference.target.isEmpty() && !target)
            fail(QStringLiteral("Unbekannte Komponente '%1' in '%2.%3'")
                     .arg(reference.target, name(reference.object), QLatin1String(reference.property.name())));
        if (target && !target->metaObject()->inherits(reference.property.metaType().metaObject()))
            fail(QStringLiteral("'%1' passt nicht zu '%2.%3'")
                     .arg(reference.target, name(reference.object), QLatin1String(reference.property.name())));
        // The variant copies the pointer out of target under the property's own pointer type. The
        // inherits check above is what makes that reinterpretation valid.
        reference.property.write(reference.object, QVariant(reference.property.metaType(), &target));
    }
}

// The window class names the components its handlers call as pointer properties; each must be
// filled by a component of that name and a fitting kind.
void Loader::fillComponentFields()
{
    const QMetaObject *meta = m_form->metaObject();
    // Starting after TForm's properties, inherited ones included, leaves only those the window
    // classes add. A pointer property there named Files demands a component named "Files".
    for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty field = meta->property(i);
        if (!isComponentPointer(field))
            continue;
        QObject *component = m_components.value(QLatin1String(field.name()));
        if (!component)
            fail(QStringLiteral("Die Komponente '%1' fehlt").arg(QLatin1String(field.name())));
        if (!component->metaObject()->inherits(field.metaType().metaObject()))
            fail(QStringLiteral("Die Komponente '%1' hat nicht die Art '%2'")
                     .arg(QLatin1String(field.name()), QLatin1String(field.metaType().metaObject()->className())));
        field.write(m_form, QVariant(field.metaType(), &component));
    }
}

// The original platform's tab order runs through each parent's controls by their TabOrder and
// into a container's controls right after the container; Qt keeps one chain for the window.
void Loader::applyTabOrder()
{
    std::vector<QWidget *> chain;
    appendTabChain(m_form, chain);
    // Pairs are linked from front to back, as setTabOrder places the second widget right after the
    // first: A, B, C becomes A-B, then B-C.
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // The chain may hold widgets that Tab does not reach, such as a panel with a TabOrder, so the
    // first one that accepts Tab is sought.
    const auto first = std::find_if(chain.begin(), chain.end(),
                                    [](QWidget *widget) { return widget->focusPolicy() & Qt::TabFocus; });
    if (first != chain.end())
        m_form->SetFirstTabStop(*first);
}

// Appends the stops of one parent in order, each followed at once by the stops inside it. A panel
// with order 0 that holds an edit, beside a button with order 1, gives panel, edit, button. A
// widget without TabOrder is not entered, so the controls inside it are not chained either.
void Loader::appendTabChain(QWidget *parent, std::vector<QWidget *> &chain) const
{
    std::vector<TabStop> stops;
    std::copy_if(m_tabStops.begin(), m_tabStops.end(), std::back_inserter(stops),
                 [parent](const TabStop &stop) { return stop.parent == parent; });
    // The stable sort keeps controls with equal TabOrder in the order the settings list them.
    std::stable_sort(stops.begin(), stops.end(), [](const TabStop &a, const TabStop &b) { return a.order < b.order; });
    for (const TabStop &stop : stops) {
        chain.push_back(stop.widget);
        appendTabChain(stop.widget, chain);
    }
}

} // namespace

// Applies the entries to a copy of the font and returns it; the colour goes to the palette, as a
// QFont has none. With a null palette, a Color entry is refused.
QFont FormLoader::font(QFont font, const QVariantMap &settings, const QString &owner, QPalette *palette)
{
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QVariant &value = it.value();
        // A JSON number arrives as a double or a 64-bit integer, depending on its value, so each
        // numeric type has to be accepted.
        const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
                            || value.typeId() == QMetaType::LongLong;
        if (it.key() == QLatin1String("Name") && value.typeId() == QMetaType::QString) {
            font.setFamilies({value.toString()});
        } else if (it.key() == QLatin1String("Height") && number && value.toInt() > 0) {
            // Pixel sizes must be positive, so a Height of 0 or below ends in the error branch.
            font.setPixelSize(value.toInt());
        } else if (it.key() == QLatin1String("Color") && palette && colourNames().contains(value.toString())) {
            // Both roles are needed: labels draw with WindowText, edit fields and lists with Text.
            palette->setColor(QPalette::WindowText, toQColor(colourNames().value(value.toString())));
            palette->setColor(QPalette::Text, toQColor(colourNames().value(value.toString())));
        } else {
            // Reached for an unknown key as well as for a known one with a value of the wrong type
            // or range.
            throw ESettingsError(QStringLiteral("Ungültige Schriftangabe '%1' bei '%2'").arg(it.key(), owner));
        }
    }
    return font;
}

// Replaces an existing entry of the same name, a standard kind included. Windows already loaded
// are not affected.
void FormLoader::registerKind(const QString &kind, Factory factory)
{
    kinds()[kind] = std::move(factory);
}

void FormLoader::load(TForm *form, const QString &resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        throw ESettingsError(QStringLiteral("Die Fenstereinstellungen %1 fehlen").arg(resourcePath));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON with something other than an object at the top, such as an array, is refused too.
    if (document.isNull() || !document.isObject())
        throw ESettingsError(QStringLiteral("%1: kein gültiges JSON (%2 bei Zeichen %3)")
                                 .arg(resourcePath, error.errorString())
                                 .arg(error.offset));
    load(form, document.object(), resourcePath);
}

// For settings already in memory; source serves only as the prefix of error messages. If the load
// throws, what was already set or created on the form is not undone.
void FormLoader::load(TForm *form, const QJsonObject &settings, const QString &source)
{
    Loader(form, source).run(settings);
}
