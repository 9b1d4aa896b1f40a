target_sources(plotwyn-app PRIVATE
  app/CommandMenuWidget.cpp
  app/CommandMenuWidget.h
  app/ConnectDialog.cpp
  app/ConnectDialog.h
  app/CopyView.cpp
  app/CopyView.h
  app/DialogKeys.cpp
  app/DialogKeys.h
  app/ErrorBox.cpp
  app/ErrorBox.h
  app/FileDialogs.cpp
  app/FileDialogs.h
  app/FontChoice.h
  app/FontDialog.cpp
  app/FontDialog.h
  app/InactivePicture.cpp
  app/InactivePicture.h
  app/MainWindow.cpp
  app/MainWindow.h
  app/MainWindowAppearance.cpp
  app/MainWindowCommands.cpp
  app/MainWindowFiles.cpp
  app/MainWindowTick.cpp
  app/MessageText.h
  app/PaletteDialog.cpp
  app/PaletteDialog.h
  app/SignalEnd.cpp
  app/SignalEnd.h
  app/StatusLabel.cpp
  app/StatusLabel.h
  app/StatusRow.cpp
  app/StatusRow.h
  app/SizeChoice.h
  app/SizeDialog.cpp
  app/SizeDialog.h
  app/StatusText.cpp
  app/StatusText.h
  app/TerminalPanel.cpp
  app/TerminalPanel.h
  app/WindowDialogs.cpp
  app/WindowDialogs.h
  app/X11Keyboard.cpp
  app/X11Keyboard.h
)
# Caps Lock comes from the X keyboard extension.
find_package(X11 REQUIRED)
target_link_libraries(plotwyn-app PUBLIC X11::X11)
