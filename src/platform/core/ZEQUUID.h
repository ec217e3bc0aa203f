#pragma once

#include <string>

// A new random UUID in its upper-case string form ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
std::string ZEQUUIDString();
