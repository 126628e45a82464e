// Returns 2, using no header and calling no other function.
int Other()
{
    return 2;
}
