pyrovant_add_bench(detect_face SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_detect_face.cpp LIBS pv_camera pv_core glomkit camsim_lib)
