// The main window's menu (109): "&File" (Open, Exit), "&Options" (output
// format options, global project options, the "&Select output format"
// submenu with MPEG and AVI), "&Run ..." (Player, Start Conversion!) and
// "&About" on the bar itself, with the accelerators: Alt+/ and Alt+? for
// About, Alt+P for the Player, Ctrl+O for Open. apply() shows one of the
// four menu states (enabled items, the MPEG/AVI check mark).
//
// The actions only signal; the main window connects them to its commands.
// UI thread.
#pragma once

#include <QObject>

#include "shell/Session.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quarn::gui {

class MainMenu : public QObject {
  Q_OBJECT

public:
  // Fills bar and adds the accelerators to window.
  MainMenu(QMenuBar* bar, QWidget* window);

  void apply(const MenuItems& items);

  QMenu* fileMenu = nullptr;
  QMenu* optionsMenu = nullptr;
  QMenu* outputFormatMenu = nullptr;
  QMenu* runMenu = nullptr;
  QAction* open = nullptr;                 // 32772
  QAction* exit = nullptr;                 // 105
  QAction* outputFormatOptions = nullptr;  // 32777
  QAction* globalOptions = nullptr;        // 32779
  QAction* mpeg = nullptr;                 // 32791
  QAction* avi = nullptr;                  // 32792
  QAction* player = nullptr;               // 32784
  QAction* startConversion = nullptr;      // 32778
  QAction* about = nullptr;                // 104
};

}  // namespace quarn::gui
