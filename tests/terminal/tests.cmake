plotwyn_core_test(test_screen terminal/ScreenTest.cpp)
plotwyn_core_test(test_esc terminal/EscTest.cpp)
plotwyn_core_test(test_text_layer terminal/TextLayerTest.cpp)
plotwyn_core_test(test_saved_picture terminal/SavedPictureTest.cpp)
