pyrovant_add_fuzzer(tvf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tvf_fuzz.cpp LIBS irvex pv_os)
