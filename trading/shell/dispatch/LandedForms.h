#pragma once
// The forms of the dispatcher that exist already, registered as factories
// before the first opening (a factory registered earlier is kept).

namespace dispatch {

void RegisterLandedForms();

} // namespace dispatch
