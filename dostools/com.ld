/* A .COM program: one segment, loaded at offset 100h behind the program segment
   prefix. Only the code and initialised data are in the file; the zero-initialised data
   and the stack follow in memory, inside the paragraphs that the program keeps. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(start)

SECTIONS
{
  . = 0x100;
  .com : { *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) } =0x00
  .bss (NOLOAD) : { *(.bss .bss.*) }
  image_paragraphs = (. + 15) / 16;
  ASSERT(. <= 0x10000, "the program must fit in one segment")
  .no_dynamic : { *(.got) *(.got.plt) *(.igot.plt) *(.plt) *(.iplt) *(.rel.*) }
  ASSERT(SIZEOF(.no_dynamic) == 0, "no linkage tables in a .COM program")
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
