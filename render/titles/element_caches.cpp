/*
 * Each thread draws from its own caches unless a scoped loan points it at another's; nested loans
 * unwind because each restores the pointer it replaced.
 */
#include "render/titles/element_caches.h"

namespace kd {

namespace {

ElementCaches*& lentCaches() {
  thread_local ElementCaches* lent = nullptr;
  return lent;
}

}  // namespace

ElementCaches& currentElementCaches() {
  thread_local ElementCaches own;
  ElementCaches* lent = lentCaches();
  return lent ? *lent : own;
}

ElementCachesLent::ElementCachesLent(ElementCaches& caches) : previous_(lentCaches()) {
  lentCaches() = &caches;
}

ElementCachesLent::~ElementCachesLent() { lentCaches() = previous_; }

}  // namespace kd
