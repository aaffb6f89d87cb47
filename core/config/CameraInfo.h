// One thermal camera heard of by DNS-SD discovery: its database id (written in
// after registration) and the TXT values of its announcement.
#pragma once

#include <cstdint>
#include <string>

// A plain record; copying copies every field. Texts are UTF-8.
struct STRUCT_CAMERA_INFO {
    std::string id;  // "CA%.10d" once the camera has its database row; empty when discovered
    std::string model;
    std::string name;  // compared by the model filter
    int32_t oem = 0;
    int32_t type = 0;
    int32_t rtemp = 0;
    int32_t stemp = 0;
    int32_t ctemp = 0;
    int32_t dhcp = 0;
    std::string ip;    // address as announced: connect target, tile title, duplicate key
    int32_t port = 0;  // TCP port of the camera
    std::string netmask;
    std::string gw;
    std::string mac;
    std::string fwver;
    std::string build_date;
    std::string build_time;
    std::string fpgaver;
    std::string sn;
    std::string reserved;
    int32_t reserved_block[16] = {};
};
