#pragma once

#include <string>

// Whether this process may make files in the folder `folder` (UTF-8), as
// SQLite makes a rollback journal beside its database.
bool IsWritableFolder(const std::string& folder);
