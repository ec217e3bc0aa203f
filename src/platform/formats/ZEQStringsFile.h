#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <map>
#include <string>

// String tables (".strings"): the text form ("key" = "value";) in UTF-8 or UTF-16 (with or
// without a byte-order mark), and the XML and binary property-list forms, are read; the XML
// property-list form is written (atomically).
//
// The text form: entries `key = value;` whose key and value are quoted strings or unquoted words
// (letters, digits and _ $ + / : . -), separated by white space and by /* block */ and // line
// comments. Quoted strings understand \" \\ \n \t \r and \Uxxxx / \uxxxx (UTF-16 code units;
// surrogate pairs combine); any other escaped character stands for itself. A later entry with
// the same key replaces an earlier one.
namespace ZEQStringsFile {

using Table = std::map<std::string, std::string>;

// A parse error names the file and the line. Values that are not strings (possible only in the
// property-list forms) are left out of the table.
ZEQResult<Table> readFile(const std::string& path);
ZEQResult<Table> readData(const std::string& bytes, const std::string& nameForErrors);
ZEQStatus writeFile(const Table& table, const std::string& path);

// The same readers, keeping values of any kind: a table in property-list form may hold
// dictionaries and other values beside its strings.
ZEQResult<ZEQDictionary> readDictionaryFile(const std::string& path);
ZEQResult<ZEQDictionary> readDictionaryData(const std::string& bytes, const std::string& nameForErrors);

} // namespace ZEQStringsFile
