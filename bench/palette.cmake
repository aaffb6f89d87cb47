pyrovant_add_bench(palette SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_palette.cpp LIBS irvex velquin opencv_core opencv_imgproc)
