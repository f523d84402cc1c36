#pragma once

#include <string>
#include <vector>

// sonnexctl database [--engine sqlite|postgresql] [--db-server HOST] [--db-port N]
//                    [--db-name DB] [--db-user U] [--db-password-file F]
// Shows the program's database setting (the password only as set or not), or changes it; the
// password is saved in protected form, as the program keeps it.
int RunDatabaseCommand(const std::vector<std::string>& args);
