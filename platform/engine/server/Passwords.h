// The passwords given in this process, tried in turn where a server asks for one. They live in
// memory only, for the life of the process, and their bytes are overwritten as they go.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

namespace passwords {
void add(const std::string &password);
void remove(const std::string &password);
void clear();
std::vector<std::string> all();
// What a prompt for a password is told: the directory that names the database, the server (host
// or socket directory, port), the database and the user as libpq tried them, and whether the
// server refused the password given before (typed at the last prompt, or the one that worked
// until now).
struct Request
{
    std::string directory;
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    bool refused = false;
};
// Asks for passwords where the server wants one that the list does not have. Returns false where
// the person cancelled. Without a prompt, the open fails.
using Prompt = std::function<bool(const Request &request)>;
void setPrompt(Prompt prompt);
// The prompt installed; empty where none is.
const Prompt &prompt();
// Overwrites a password's bytes and empties it, before its memory goes back.
void wipe(std::string &text);
} // namespace passwords

} // namespace engine
