#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvo::test {

// Starts `program`, found on the PATH, with `arguments` as a child of the
// test process that says nothing and ends with it. Gives the child's id, or
// -1 with `trouble` saying why (`package` names the Debian package that
// holds the program).
pid_t startQuietChild(const std::string& program,
                      const std::vector<std::string>& arguments,
                      const std::string& package,
                      std::string& trouble);

}  // namespace orvo::test
