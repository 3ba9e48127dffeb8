// Backend: the table files as a backend, and the choice of backend by database name.
#include "Backend.h"

#include "QueryResult.h"
#include "TableFile.h"

namespace engine {

namespace {

class TableFiles : public Backend
{
public:
    std::unique_ptr<Cursor> openTable(const std::string &directory, const std::string &fileName) override
    {
        return std::make_unique<TableFile>(directory, fileName);
    }

    std::unique_ptr<QueryCursor> runQuery(const std::string &directory, const std::string &sql,
                                          const std::map<std::string, Value> &parameters,
                                          const QueryOptions &options) override
    {
        return QueryResult::run(directory, sql, parameters, options);
    }
};

} // namespace

Backend &backendFor(const std::string &)
{
    static TableFiles tableFiles;
    return tableFiles;
}

} // namespace engine
