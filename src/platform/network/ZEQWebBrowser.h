#pragma once

#include <string>

// Opens a web page in the user's browser. Only http and https addresses are followed; answers
// whether the browser was asked to open it.
bool ZEQOpenWebURL(const std::string& url);
