// All that a generated header stands on.
#pragma once

#include <Kiv/Enumeration.h>
#include <Kiv/Fields.h>
#include <Kiv/attributes/Collection.h>
#include <Kiv/attributes/Machine.h>
#include <Kiv/attributes/Owned.h>
#include <Kiv/attributes/Scalar.h>
#include <Kiv/attrlog/In.h>
#include <Kiv/attrlog/Out.h>
#include <Kiv/reflection/Handles.h>

#include <cstddef>
#include <ostream>
#include <tuple>
