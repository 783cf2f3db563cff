#pragma once

namespace lib {

class CHigh;

}  // namespace lib
