plotwyn_core_test(test_transfer transfer/TextPrepTest.cpp transfer/XmodemTest.cpp
                  transfer/XmodemPlainTest.cpp
                  transfer/PasteTest.cpp transfer/LogWriterTest.cpp
                  transfer/RawCaptureTest.cpp)

# Against lrzsz and the simulated board over pseudo-terminals, through the serial thread and
# the command-line tool.
plotwyn_core_test(test_transfer_interop transfer/InteropTest.cpp)
target_link_libraries(test_transfer_interop PRIVATE plotwyn-platform util)
add_dependencies(test_transfer_interop plotwyn64-xmodem plotwyn64-fakeboard)
target_compile_definitions(test_transfer_interop PRIVATE
                           PLOTWYN_XMODEM_TOOL="$<TARGET_FILE:plotwyn64-xmodem>"
                           PLOTWYN_FAKEBOARD="$<TARGET_FILE:plotwyn64-fakeboard>")

# Typing a listing in from a shell, against the simulated board.
plotwyn_core_test(test_type_tool transfer/TypeToolTest.cpp)
add_dependencies(test_type_tool plotwyn64-xmodem plotwyn64-fakeboard)
target_compile_definitions(test_type_tool PRIVATE
                           PLOTWYN_XMODEM_TOOL="$<TARGET_FILE:plotwyn64-xmodem>"
                           PLOTWYN_FAKEBOARD="$<TARGET_FILE:plotwyn64-fakeboard>")
