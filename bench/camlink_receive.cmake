pyrovant_add_bench(camlink_receive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_camlink_receive.cpp LIBS irvex pv_os camsim_lib)
