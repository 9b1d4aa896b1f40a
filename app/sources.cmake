target_sources(plotwyn-app PRIVATE
  app/ConnectDialog.cpp
  app/ConnectDialog.h
  app/ErrorReports.cpp
  app/ErrorReports.h
  app/FontChoice.h
  app/HostState.cpp
  app/HostState.h
  app/MainWindow.cpp
  app/MainWindow.h
  app/SizeChoice.h
  app/StatusText.cpp
  app/StatusText.h
  app/TerminalPanel.cpp
  app/TerminalPanel.h
)
# Caps Lock comes from the X keyboard extension.
find_package(X11 REQUIRED)
target_link_libraries(plotwyn-app PUBLIC X11::X11)
