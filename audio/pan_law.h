#pragma once

// The constant-power pan law of every clip and track pan. Pure function, any thread.

namespace kd {

// left = sqrt(2) cos((pan + 1) pi / 4), right = sqrt(2) sin((pan + 1) pi / 4): both 1.0 at pan 0;
// pan is limited to -1..1, so below -1 they are (sqrt(2), 0) and above 1 (0, sqrt(2)).
void panGains(double& left, double& right, double pan);

}  // namespace kd
