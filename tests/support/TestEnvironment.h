#pragma once

#include <QString>

namespace test {

// Points HOME, the XDG folders and the runtime folder at a fresh folder that is removed when the test
// executable exits, and selects the offscreen Qt platform. Called by the test mains before Qt starts,
// so nothing a test does can reach the user's own files.
void setUpTestEnvironment();

// The throwaway root that setUpTestEnvironment made (HOME lies inside it).
QString testRoot();

} // namespace test
