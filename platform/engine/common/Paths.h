// Directories and table files as data sets name them. A directory is written natively or with a
// drive letter; on systems without drive letters each letter maps to a directory (the drive map),
// and below a mapped root every path component and file name resolves without regard to case, as
// on the original platform: an exact match first, then the only match that differs in case.
#pragma once

#include <string>
#include <vector>

namespace engine {

// The directory that a drive letter maps to, or "" where the letter is not mapped. On Windows
// every letter is itself.
std::string driveRoot(char letter);
// The mapped letters in order, upper case.
std::vector<char> mappedDrives();

// True for "c:", "C:\x", "d:/y": a path that goes through the drive map.
bool hasDriveLetter(const std::string &path);
// The native absolute path of a directory or file path as a data set names it. A drive path never
// leaves its mapped root ("c:\..\.." stays at the root). Throws EngineError for an unmapped drive.
std::string resolvePath(const std::string &path);
// The file name in nativeDirectory: exact where it exists, else the only name that differs in case
// alone, else name unchanged.
std::string resolveFileName(const std::string &nativeDirectory, const std::string &name);
// Case folding for comparing names: ASCII and the Latin-1 letters of UTF-8.
std::string foldCase(const std::string &name);

// The table name that a table file's name stands for: the name without its directory and its
// extension ("c:\\a\\namen.db": namen).
std::string tableStem(const std::string &fileName);
// Which of names (the tables of a file, or of a server's schema) a table file's name stands for,
// on table files and servers alike: the one named exactly as its stem, else the only one that
// differs in case alone. Where none does, name is empty; where several differ in case alone,
// several is set too.
struct TableForFile
{
    std::string name;
    bool several = false;
};
TableForFile tableForFile(const std::vector<std::string> &names, const std::string &fileName);
// The same for a table named as written ("firma.db".kunden).
TableForFile tableNamed(const std::vector<std::string> &names, const std::string &table);
// names for a message as a statement names them (in double quotes where they are no plain name),
// ", " between them; a long list ends in "…".
std::string listedNames(const std::vector<std::string> &names);

} // namespace engine
