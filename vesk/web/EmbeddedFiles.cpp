// The product's page files: the binary-data target of the product that links this framework
// generates BinaryData.h with the resource lists.
#include "ResourceProvider.h"

#include <BinaryData.h>

namespace vesk::web
{
EmbeddedTable EmbeddedTable::fromBinaryData()
{
    EmbeddedTable table;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        table.entries.push_back ({ BinaryData::namedResourceList[i], BinaryData::originalFilenames[i] });
    table.lookup = &BinaryData::getNamedResource;
    return table;
}
} // namespace vesk::web
