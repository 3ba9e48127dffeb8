// The platform's component kinds. A kind is added here when its control class is written.
#include "ComponentKinds.h"

#include "TButton.h"
#include "TPaintBox.h"

namespace {

template <class T>
FormLoader::Factory visual()
{
    return [](QWidget *parentWidget, TForm *) -> QObject * { return new T(parentWidget); };
}

} // namespace

std::map<QString, FormLoader::Factory> standardComponentKinds()
{
    return {
        {QStringLiteral("TButton"), visual<TButton>()},
        {QStringLiteral("TPaintBox"), visual<TPaintBox>()},
    };
}
