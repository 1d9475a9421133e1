#pragma once
// The table panes in the controller's registry: kind 0 the holdings pies,
// 48 to 96 the client tables, 112 the rankings, 128 the detail tables.

namespace moxavel {

void RegisterTablePanes();

} // namespace moxavel
