#pragma once

class FractureBody;

// Whether an impact may start crack propagation in `body`.
bool mayStartCracks(const FractureBody* body);
