/*
 * Defines the one set of counters that every includer shares.
 */
#include "engine/render/gl_census.h"

namespace orvo::render {

GlCensus g_gl_census;

}  // namespace orvo::render
