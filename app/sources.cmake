target_sources(plotwyn-app PRIVATE
  app/ConnectDialog.cpp
  app/ConnectDialog.h
  app/ErrorReports.cpp
  app/ErrorReports.h
  app/MainWindow.cpp
  app/MainWindow.h
  app/TerminalPanel.cpp
  app/TerminalPanel.h
)
