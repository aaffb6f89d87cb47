pyrovant_add_bench(frame_pool SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_frame_pool.cpp LIBS pv_camera pv_core)
