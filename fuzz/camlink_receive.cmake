pyrovant_add_fuzzer(camlink_receive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/camlink_receive_fuzz.cpp LIBS irvex pv_os)
