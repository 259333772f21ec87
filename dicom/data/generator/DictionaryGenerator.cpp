// Build-time tool: turns dicom-dictionary.tsv and uid-names.tsv into the
// constant tables and hash indexes of the data dictionary, so that nothing is
// parsed when the program runs.
//
//   wls-dictgen DICTIONARY.tsv UID-NAMES.tsv OUTPUT.cpp
//
// Both files: UTF-8, one header line, TAB-separated fields, LF line ends.
// Names are written as Windows-1252 bytes; a name that has no Windows-1252
// form, a malformed row or a repeated key stops the build.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dicom/data/DictionaryHash.h"

namespace {

struct Entry {
  std::uint16_t group;
  std::uint16_t element;
  std::string vr;
  std::string name;  // Windows-1252
};

struct UidEntry {
  std::string uid;
  std::string name;  // Windows-1252
};

[[noreturn]] void Fail(const std::string& file, std::size_t line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

// The code points that Windows-1252 puts at 0x80-0x9F (0 where it has none).
constexpr char32_t HighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool ToWindows1252(const std::string& utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t extra;
    if (lead < 0x80) {
      cp = lead;
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      extra = 3;
    } else {
      return false;
    }
    if (i + extra >= utf8.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    i += extra + 1;

    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    bool found = false;
    for (int k = 0; k < 32; ++k) {
      if (HighControls[k] != 0 && HighControls[k] == cp) {
        out.push_back(static_cast<char>(0x80 + k));
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::vector<std::vector<std::string>> ReadRows(const std::string& file, std::size_t fields) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, 0, "cannot be read");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) continue;  // header
    if (line.empty()) continue;
    if (!line.empty() && line.back() == '\r') Fail(file, number, "CR line end");
    std::vector<std::string> row;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (row.size() != fields) Fail(file, number, "expected " + std::to_string(fields) + " fields");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uint16_t Hex16(const std::string& text, const std::string& file, std::size_t line) {
  if (text.size() != 4) Fail(file, line, "not 4 hex digits: " + text);
  std::uint16_t value = 0;
  for (const char c : text) {
    value <<= 4;
    if (c >= '0' && c <= '9') value |= c - '0';
    else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
    else Fail(file, line, "not upper-case hex: " + text);
  }
  return value;
}

// A C++ string literal holding exactly these bytes; bytes above 0x7F as
// escapes closed off by a literal break, so no following digit joins them.
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X\" \"", b);
      out += escape;
    }
  }
  out += "\"";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: wls-dictgen DICTIONARY.tsv UID-NAMES.tsv OUTPUT.cpp\n";
    return 2;
  }
  const std::string dictFile = argv[1];
  const std::string uidFile = argv[2];

  std::vector<Entry> entries;
  std::set<std::uint32_t> seenTags;
  std::size_t line = 1;
  for (const auto& row : ReadRows(dictFile, 4)) {
    ++line;
    Entry e;
    e.group = Hex16(row[0], dictFile, line);
    e.element = Hex16(row[1], dictFile, line);
    e.vr = row[2];
    if (e.vr.size() != 2 || e.vr[0] < 'A' || e.vr[0] > 'Z' || e.vr[1] < 'A' || e.vr[1] > 'Z')
      Fail(dictFile, line, "bad VR: " + e.vr);
    if (row[3].empty()) Fail(dictFile, line, "empty name");
    if (!ToWindows1252(row[3], e.name)) Fail(dictFile, line, "name has no Windows-1252 form");
    if (!seenTags.insert((std::uint32_t{e.group} << 16) | e.element).second)
      Fail(dictFile, line, "tag listed twice");
    entries.push_back(std::move(e));
  }
  if (entries.empty()) Fail(dictFile, line, "no entries");
  if (entries.size() >= dictionaryhash::TagSlots / 2) Fail(dictFile, line, "too many entries for the index");

  std::vector<UidEntry> uids;
  std::set<std::string> seenUids;
  line = 1;
  for (const auto& row : ReadRows(uidFile, 2)) {
    ++line;
    UidEntry u;
    u.uid = row[0];
    if (u.uid.empty()) Fail(uidFile, line, "empty UID");
    if (!ToWindows1252(row[1], u.name)) Fail(uidFile, line, "name has no Windows-1252 form");
    if (!seenUids.insert(u.uid).second) Fail(uidFile, line, "UID listed twice");
    uids.push_back(std::move(u));
  }
  if (uids.empty()) Fail(uidFile, line, "no entries");
  if (uids.size() >= dictionaryhash::UidSlots / 2) Fail(uidFile, line, "too many UIDs for the index");

  std::vector<std::uint16_t> tagIndex(dictionaryhash::TagSlots, dictionaryhash::EmptyTagSlot);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint32_t slot = dictionaryhash::TagSlot(entries[i].group, entries[i].element);
    while (tagIndex[slot] != dictionaryhash::EmptyTagSlot) slot = (slot + 1) % dictionaryhash::TagSlots;
    tagIndex[slot] = static_cast<std::uint16_t>(i);
  }
  std::vector<std::uint8_t> uidIndex(dictionaryhash::UidSlots, dictionaryhash::EmptyUidSlot);
  for (std::size_t i = 0; i < uids.size(); ++i) {
    std::uint32_t slot = dictionaryhash::UidSlot(uids[i].uid);
    while (uidIndex[slot] != dictionaryhash::EmptyUidSlot) slot = (slot + 1) % dictionaryhash::UidSlots;
    uidIndex[slot] = static_cast<std::uint8_t>(i);
  }

  std::ostringstream out;
  out << "// Generated by wls-dictgen from " << "dicom-dictionary.tsv and uid-names.tsv; do not edit.\n"
      << "#include \"dicom/data/Dictionary.h\"\n"
      << "#include \"dicom/data/DictionaryHash.h\"\n\n"
      << "const DictStruct dictionary[] = {\n";
  char head[64];
  for (const auto& e : entries) {
    std::snprintf(head, sizeof head, "    {0x%04X, 0x%04X, \"%s\", ", e.group, e.element, e.vr.c_str());
    out << head << Literal(e.name) << "},\n";
  }
  out << "    {0xFFFF, 0xFFFF, \"\", \"\"},\n};\n"
      << "const std::size_t dictionarySize = " << entries.size() << ";\n\n"
      << "const UidNameStruct uidNames[] = {\n";
  for (const auto& u : uids) out << "    {" << Literal(u.uid) << ", " << Literal(u.name) << "},\n";
  out << "};\n"
      << "const std::size_t uidNamesSize = " << uids.size() << ";\n\n"
      << "const std::uint16_t dictionaryIndex[dictionaryhash::TagSlots] = {";
  for (std::size_t i = 0; i < tagIndex.size(); ++i) out << (i % 16 == 0 ? "\n   " : "") << " " << tagIndex[i] << ",";
  out << "\n};\n\nconst std::uint8_t uidNameIndex[dictionaryhash::UidSlots] = {";
  for (std::size_t i = 0; i < uidIndex.size(); ++i)
    out << (i % 16 == 0 ? "\n   " : "") << " " << unsigned{uidIndex[i]} << ",";
  out << "\n};\n";

  // Written only when it changed, so a rerun does not rebuild the library.
  const std::string text = out.str();
  {
    std::ifstream old(argv[3], std::ios::binary);
    std::ostringstream current;
    current << old.rdbuf();
    if (old && current.str() == text) return 0;
  }
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) {
    std::cerr << argv[3] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
