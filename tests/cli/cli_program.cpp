/*
 * Reports whether every row of the format table is built, testing each with isBuilt.
 */
#include "cli_program.h"

#include <algorithm>

#include "formats/format_table.h"

namespace recolor::testing {

bool everyFormatBuilt() {
    const auto table = formatTable();
    return std::all_of(table.begin(), table.end(), isBuilt);
}

}  // namespace recolor::testing
