target_sources(plotwyn-app PRIVATE
  app/MainWindow.cpp
  app/MainWindow.h
  app/TerminalPanel.cpp
  app/TerminalPanel.h
)
