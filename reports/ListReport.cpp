/*
 * Creates an empty database file and fills it with the calls of a list. NewReportFile makes the
 * file, and Build runs the steps of ZelReportData on it in their required order; the file stays on
 * disk when the build fails.
 */
#include "reports/ListReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "reports/ZelReportData.h"

namespace list_report {

std::string NewReportFile() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = ".";
    std::string name = (std::filesystem::absolute(folder, error) / "dbXXXXXX").string();
    // mkostemp writes the final name over the six X, so it needs a writable buffer ending in a
    // zero.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemp makes the file 0600: it holds caller ids and comments.
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    close(fd);
    return buffer.data();
}

Result Build(const ODBCClient::ConnectionPtr& connection, const std::string& listTable,
             const Facts& facts, const std::string& file) {
    Result result;
    result.file = file;
    ZelReportData report;
    if (file.empty() || !report.AttachReport(connection, file))
        return result;
    SQLEndTran(SQL_HANDLE_DBC, connection->Handle(), SQL_COMMIT);
    report.AddComment("GeneratedBy", "Sonnex 2");
    report.AddComment("User", facts.user);
    report.AddComment("ListName", facts.listName);
    // Has to precede FillReport, which picks the copied columns by these fields.
    report.SetFieldAccess(facts.fields);
    if (report.FillReport(listTable))
        result.connectionString = report.GetConnectionString();
    return result;
}

}  // namespace list_report
