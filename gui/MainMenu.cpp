/*
 * Builds the menu once in the constructor, leaving four commands disabled, and afterwards apply()
 * copies a ready-made set of flags onto the items. No decision about which command is allowed is
 * made here. The menus and actions belong to the bar and its menus through Qt's parent links, so
 * the members are plain pointers that must not be deleted.
 */
#include "gui/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

namespace quarn::gui {
namespace {

QAction* item(QMenu* menu, const char* text, const char* name) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(QString::fromUtf8(name));
  return action;
}

}  // namespace

MainMenu::MainMenu(QMenuBar* bar, QWidget* window) : QObject(window) {
  fileMenu = bar->addMenu(QStringLiteral("&File"));
  open = item(fileMenu, "&Open", "open");
  open->setShortcut(QKeySequence::Open);
  fileMenu->addSeparator();
  exit = item(fileMenu, "E&xit", "exit");

  optionsMenu = bar->addMenu(QStringLiteral("&Options"));
  outputFormatOptions = item(optionsMenu, "&Output format options", "outputFormatOptions");
  globalOptions = item(optionsMenu, "&Global project options (Export movie settings)", "globalOptions");
  optionsMenu->addSeparator();
  outputFormatMenu = optionsMenu->addMenu(QStringLiteral("&Select output format"));
  mpeg = item(outputFormatMenu, "MPEG", "mpeg");
  avi = item(outputFormatMenu, "AVI", "avi");
  // A checkable action flips its own mark when clicked, and no QActionGroup links the two. Keeping
  // at most one marked is therefore up to apply() and to the code connected to them.
  mpeg->setCheckable(true);
  avi->setCheckable(true);

  runMenu = bar->addMenu(QStringLiteral("&Run ..."));
  player = item(runMenu, "&Player", "player");
  player->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
  startConversion = item(runMenu, "&Start Conversion!", "startConversion");

  about = bar->addAction(QStringLiteral("&About"));
  about->setObjectName(QStringLiteral("about"));
  for (QKeyCombination keys : {Qt::ALT | Qt::Key_Slash, Qt::ALT | Qt::Key_Question}) {
    // The window owns these shortcuts. They go through trigger(), so both keys take the same path
    // as a click and do nothing while the action is disabled.
    auto* shortcut = new QShortcut(QKeySequence(keys), window);
    connect(shortcut, &QShortcut::activated, about, &QAction::trigger);
  }

  // As the resource has them until the plug-ins are loaded.
  for (QAction* a : {outputFormatOptions, globalOptions, player, startConversion}) a->setEnabled(false);
}

void MainMenu::apply(const MenuItems& m) {
  open->setEnabled(m.open);
  exit->setEnabled(m.exit);
  player->setEnabled(m.player);
  outputFormatOptions->setEnabled(m.outputFormatOptions);
  startConversion->setEnabled(m.startConversion);
  globalOptions->setEnabled(m.globalOptions);
  mpeg->setEnabled(m.mpegEnabled);
  avi->setEnabled(m.aviEnabled);
  // Only the states with an input set the check mark; the others keep it.
  if (m.mpegChecked || m.aviChecked) {
    // Both marks are written, so mpegChecked true with aviChecked false moves the mark from AVI to
    // MPEG. setChecked() does not emit triggered, so this cannot start the output command.
    mpeg->setChecked(m.mpegChecked);
    avi->setChecked(m.aviChecked);
  }
}

}  // namespace quarn::gui
