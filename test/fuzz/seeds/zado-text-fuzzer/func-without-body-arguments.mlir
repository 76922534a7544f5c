"zado.func"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, external, funcTypeGenerator = !zado.generator<(i32, i64) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()
