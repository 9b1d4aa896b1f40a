plotwyn_app_test(test_app app/MainWindowTest.cpp app/StatusTextTest.cpp app/StatusLabelTest.cpp
                 app/CommandMenuWidgetTest.cpp app/WindowDialogsTest.cpp
                 app/CopyViewTest.cpp app/TerminalPanelTest.cpp app/TickDriverTest.cpp)
plotwyn_app_test(test_app_wiring app/WindowKeysTest.cpp app/WindowSettingsTest.cpp
                 app/SignalEndTest.cpp app/CommandsTest.cpp)
# The signal tests run the terminal itself too.
add_dependencies(test_app_wiring plotwyn64)
target_compile_definitions(test_app_wiring PRIVATE PLOTWYN_TERMINAL="$<TARGET_FILE:plotwyn64>")
plotwyn_app_test(test_e2e app/EndToEndTest.cpp)
# The replay tool's --sent is checked against what the live window sends.
target_compile_definitions(test_e2e PRIVATE PLOTWYN_REPLAY="$<TARGET_FILE:plotwyn64-replay>")
add_dependencies(test_e2e plotwyn64-replay)
target_link_libraries(test_e2e PRIVATE util)
plotwyn_app_test(test_appearance app/AppearanceDialogsTest.cpp)

# Transfers, paste and logging through the window against the simulated board.
plotwyn_app_test(test_transfer_e2e app/TransferEndToEndTest.cpp)
add_dependencies(test_transfer_e2e plotwyn64-fakeboard)
target_link_libraries(test_transfer_e2e PRIVATE util)
target_compile_definitions(test_transfer_e2e PRIVATE
                           PLOTWYN_FAKEBOARD="$<TARGET_FILE:plotwyn64-fakeboard>")
plotwyn_app_test(test_file_dialogs app/FileDialogsTest.cpp)
