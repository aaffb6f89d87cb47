pyrovant_add_bench(grey_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_grey_image.cpp LIBS irvex pv_os opencv_core opencv_imgproc)
