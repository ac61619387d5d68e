/*
 * Decides whether an address is ours by handing it to is_same_origin with kPageOrigin.
 */
#include "framework/gtk/permissions.hpp"

#include "framework/navigation.hpp"

namespace tovra::framework::gtk {

bool is_page_origin(std::string_view uri) {
  return is_same_origin(uri, kPageOrigin);
}

}  // namespace tovra::framework::gtk
