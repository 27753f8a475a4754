/*
 * Translates between shunt numbers and model names, with both directions reading one shared table.
 */
#include "didarad/hal/src/shunttype.h"

namespace didarad::hal {

namespace {

const gui::common::EnumNameTable<ShuntType>& shuntTypeTable()
{
    // Built at the first lookup and kept from then on; C++ runs this initialization once even if
    // several threads get here together.
    static const gui::common::EnumNameTable<ShuntType> table = buildShuntTypeNameTable();
    return table;
}

} // namespace

gui::common::EnumNameTable<ShuntType> buildShuntTypeNameTable()
{
    // Nothing ties these rows to the enum, so a model added to ShuntType needs a row here too. The
    // text is not always the enumerator's name: 10010 is KS010P in code but "KS010-P" as text.
    return gui::common::EnumNameTable<ShuntType>("didarad::hal", "ShuntType", __FILE__, __LINE__,
                                                 {{KS001, "KS001"},
                                                  {KS001P, "KS001-P"},
                                                  {KS002, "KS002"},
                                                  {KS002P, "KS002-P"},
                                                  {KS005, "KS005"},
                                                  {KS005P, "KS005-P"},
                                                  {KS010, "KS010"},
                                                  {KS010P, "KS010-P"},
                                                  {KS020, "KS020"},
                                                  {KS020P, "KS020-P"},
                                                  {KS050, "KS050"},
                                                  {KS050P, "KS050-P"},
                                                  {KS100, "KS100"},
                                                  {KS100P, "KS100-P"},
                                                  {KS200, "KS200"},
                                                  {KS200P, "KS200-P"},
                                                  {KS500, "KS500"},
                                                  {KS01k, "KS01k"}});
}

QString shuntTypeToString(int value)
{
    // The cast does not check the number: 3, which is no model, still reaches the table as a
    // ShuntType.
    return shuntTypeTable().toString(static_cast<ShuntType>(value));
}

int shuntTypeFromString(const QString& text)
{
    return shuntTypeTable().fromString(text);
}

} // namespace didarad::hal
