// The platform's component kinds. A kind is added here when its control class is written.
#include "ComponentKinds.h"

#include "FileControls.h"
#include "TButton.h"
#include "TDBEdit.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "TDataSource.h"
#include "TForm.h"
#include "TLabel.h"
#include "TMemo.h"
#include "TPaintBox.h"
#include "TPanel.h"
#include "TQuery.h"
#include "TScrollBox.h"
#include "TSpeedButton.h"
#include "TTable.h"

namespace {

// Supplies the table from kind names to factories that the form loader starts with. Both templates
// wrap a constructor in the same signature and differ in the parent they pass on: this one uses
// the widget that holds the control, the other the form.
template <class T>
FormLoader::Factory visual()
{
    return [](QWidget *parentWidget, TForm *) -> QObject * { return new T(parentWidget); };
}

// For the data components: they get the form as constructor argument, whatever container the
// settings list them under.
template <class T>
FormLoader::Factory component()
{
    return [](QWidget *, TForm *owner) -> QObject * { return new T(owner); };
}

} // namespace

std::map<QString, FormLoader::Factory> standardComponentKinds()
{
    // The loader looks a kind up by exact text, case included, so a key must be spelled as the
    // settings spell it. A class that takes a form instead of a widget needs component, not
    // visual.
    return {
        {QStringLiteral("TButton"), visual<TButton>()},
        {QStringLiteral("TDBEdit"), visual<TDBEdit>()},
        {QStringLiteral("TDBGrid"), visual<TDBGrid>()},
        {QStringLiteral("TDBMemo"), visual<TDBMemo>()},
        {QStringLiteral("TDBNavigator"), visual<TDBNavigator>()},
        {QStringLiteral("TDataSource"), component<TDataSource>()},
        {QStringLiteral("TDirectoryListBox"), visual<TDirectoryListBox>()},
        {QStringLiteral("TDriveComboBox"), visual<TDriveComboBox>()},
        {QStringLiteral("TFileListBox"), visual<TFileListBox>()},
        {QStringLiteral("TLabel"), visual<TLabel>()},
        {QStringLiteral("TMemo"), visual<TMemo>()},
        {QStringLiteral("TPaintBox"), visual<TPaintBox>()},
        {QStringLiteral("TPanel"), visual<TPanel>()},
        {QStringLiteral("TQuery"), component<TQuery>()},
        {QStringLiteral("TScrollBox"), visual<TScrollBox>()},
        {QStringLiteral("TSpeedButton"), visual<TSpeedButton>()},
        {QStringLiteral("TTable"), component<TTable>()},
    };
}
